// Which entry each file of the folder stands for, and what becomes of every
// entry of the archive.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/archive/file_tree.h"
#include "platform/archive/host_file.h"
#include "platform/archive/zip_layout.h"
#include "platform/dos/dos.h"

namespace archive {

enum class Action {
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
  Layout layout;              ///< empty for a new archive
  std::vector<SourceFile> files;
  std::vector<std::string> folders;  ///< below the folder, deepest first
  std::vector<PlanItem> items;       ///< old entries by position, then additions
  std::vector<bool> held;            ///< per file: an entry holds exactly its content
  bool changes() const;              ///< whether any entry is replaced or added
};

/// Reads the archive's layout (none when `archive` is not open: a new
/// archive) and matches the files below `dir` against its entries.
dos::Status MakePlan(const File* archive, const std::string& dir, Plan* plan, std::ostream& messages);

/// Streams the CRC-32 of a host file.
dos::Status FileCrc(const std::string& path, std::uint32_t* crc);

}  // namespace archive
