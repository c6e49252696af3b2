// pkzip: puts the files below a folder back into an archive at the chosen
// effort. Entries whose content is unchanged keep every metadata byte and get
// the smallest of their own stream, ours and stored; without -m other files
// replace or add entries; everything else is carried byte for byte. The new archive is
// written beside the old one, verified, synced and renamed over it, so the
// old one stays whole until the new one is safe; the old one is locked from
// reading to renaming, and renamed over only while its name still leads to
// the file that was read (replacement.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pkzip/deflate_engine.h"
#include "platform/pkzip/rezip_stats.h"
#include "platform/pkzip/stream_digests.h"

namespace archive {

struct RezipOptions {
  std::string archive;  ///< host path; a symbolic link is followed
  std::string dir;      ///< host folder whose files are taken, recursively (with -m: as recorded)
  Effort effort = Effort::kMaximum;
  bool keep_time = false;  ///< -k: the archive keeps its modification time
  bool move = false;       ///< -m: take only what pkunzip recorded from this archive, then clear it
  unsigned threads = 0;    ///< 0: every core
  BestStreams* cache = nullptr;  ///< what earlier runs decided; none when null
  RezipHooks hooks;
};

/// The descriptors a run uses at most: with -m, all but 256 of them may hold
/// the files taken open from their check to their deletion. Reserved by
/// main (ReserveDescriptors), else the run holds what the limit allows.
inline constexpr std::uint64_t kRunDescriptors = 16384;

/// Runs pkzip. Exit status 0 on success; non-zero with a message otherwise.
int Rezip(const RezipOptions& options, std::ostream& messages, RezipStats* stats = nullptr);

}  // namespace archive
