// Which entry each file of the folder stands for, and what becomes of every
// entry of the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/file_tree.h"
#include "platform/archive/kept_summary.h"
#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"
#include "platform/zip/zip_layout.h"

namespace archive {

enum class Action : std::uint8_t {
  kCopy,        ///< carried byte for byte
  kRecompress,  ///< content unchanged: metadata kept, smallest stream
  kReplace,     ///< content changed: a new entry in its place
  kAdd,         ///< no entry of that name: a new entry at the end
};

/// One entry of the new archive, in the order they are written.
struct PlanItem {
  Action action = Action::kCopy;
  int central = -1;  ///< index in Layout::entries; -1 for kAdd
  LocalEntry local;  ///< the old local record (not for kAdd)
  int file = -1;     ///< index in Plan::files (not for kCopy)
};

struct Plan {
  Layout layout;    ///< empty for a new archive
  std::string dir;  ///< the folder the files' names are relative to
  std::vector<SourceFile> files;
  std::vector<PlanItem> items;  ///< old entries by position, then additions

  std::string PathOf(const SourceFile& f) const { return dir + "/" + f.name; }
};

/// Matches `files` (named relative to `dir`) against the entries of `layout`, read from `archive`
/// (nullptr, with an empty layout, for a new archive). With `take_new`, a
/// file that holds no entry's content replaces the last entry of its name or
/// is added; without, it is left out and the archive gains nothing. Entries
/// with a file that stay as they are anyway are counted in `kept`.
dos::Status MakePlan(const File* archive, Layout layout, const std::string& dir,
                     std::vector<SourceFile> files, bool take_new, Plan* plan, KeptSummary* kept);

}  // namespace archive
