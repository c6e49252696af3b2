// Which entry each file of the folder stands for, and what becomes of every
// entry of the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

/// One entry of the new archive, in the order they are written. An old
/// entry's local header and data descriptor lie in Plan::headers, one
/// block for all, the header without its name where that is its central
/// record's; its compressed size and where it lies are its central record's.
struct PlanItem {
  std::uint64_t header_at = 0;         ///< where in Plan::headers its header lies
  std::uint32_t header_length = 0;     ///< fixed part, name and extra
  int central = -1;                    ///< index in Layout::entries; -1 for kAdd
  int file = -1;                       ///< index in Plan::files (not for kCopy)
  std::uint8_t descriptor_length = 0;  ///< 0 when there is none; it follows the header
  bool descriptor_found = true;        ///< false when flag 3 is set but no descriptor matches
  bool name_shared = false;            ///< the header's name is left to the central record
  Action action = Action::kCopy;
};

struct Plan {
  Layout layout;    ///< empty for a new archive
  std::string dir;  ///< the folder the files' names are relative to
  std::vector<SourceFile> files;
  FileNames names;  ///< the files' names when listed from the folder, else held by the caller
  std::vector<PlanItem> items;  ///< old entries by position, then additions
  std::string headers;          ///< the old entries' local headers and descriptors
  /// Whether a file still holds the content it was taken for, checked right
  /// before its content is first read for the new archive (and only then: a
  /// stream the cache vouches for needs none of it). Where it does not, its
  /// entry is carried as it is. Null: every file is taken as it was listed.
  std::function<bool(const SourceFile&)> still_as_taken;

  std::string PathOf(const SourceFile& f) const {
    std::string path = dir + "/";
    path += f.name;
    return path;
  }
  /// An old entry's local header and data descriptor, as they were read.
  std::string HeaderOf(const PlanItem& item) const;
  std::string_view DescriptorOf(const PlanItem& item) const {
    return std::string_view(headers).substr(item.header_at + StoredLength(item),
                                            item.descriptor_length);
  }
  /// File position of an old entry's local header, of its compressed data,
  /// and one past its last byte.
  std::uint64_t OffsetOf(const PlanItem& item) const {
    return layout.entries[static_cast<std::size_t>(item.central)].local_offset +
           static_cast<std::uint64_t>(layout.delta);
  }
  std::uint64_t DataOffset(const PlanItem& item) const {
    return OffsetOf(item) + item.header_length;
  }
  std::uint64_t EndOf(const PlanItem& item) const {
    return DataOffset(item) + layout.entries[static_cast<std::size_t>(item.central)].csize +
           item.descriptor_length;
  }

 private:
  std::size_t StoredLength(const PlanItem& item) const;
};

/// Matches `files` (named relative to `dir`, their names in `names` or held
/// by the caller for as long as the plan) against the entries of `layout`, read from `archive`
/// (nullptr, with an empty layout, for a new archive). With `take_new`, a
/// file that holds no entry's content replaces the last entry of its name or
/// is added; without, it is left out and the archive gains nothing. Entries
/// with a file that stay as they are anyway are counted in `kept`.
dos::Status MakePlan(const File* archive, Layout layout, const std::string& dir,
                     std::vector<SourceFile> files, FileNames names, bool take_new, Plan* plan,
                     KeptSummary* kept);

}  // namespace archive
