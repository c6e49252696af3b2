// Faults of an archive itself, as opposed to the host's: each has a kind of
// its own here, and ArchiveFault is the one place that says which DOS
// condition a caller speaking DOS sees for it.
#pragma once

#include <string>

#include "platform/dos/dos.h"

namespace archive {

enum class ArchiveError {
  kNotZip,             ///< no end of central directory record
  kDamaged,            ///< records that contradict each other or the file
  kUnsupportedMethod,  ///< no decoder for the entry's method
  kCorruptData,        ///< a stream that does not decode to its size and CRC-32
  kChanged,            ///< a file changed while pkzip read it
};

/// A status for `kind` with `message` for the user.
dos::Status ArchiveFault(ArchiveError kind, std::string message);

}  // namespace archive
