// The files below a folder, as pkzip takes them: regular files only, named
// relative to the folder with "/" between parts, in byte order of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace archive {

class File;

/// A file's host path is its folder's, "/" and its name (not kept with each
/// of a hundred thousand files). The name is held elsewhere: in a FileNames
/// for a folder's files, in pkunzip's record for the files it made.
struct SourceFile {
  std::string_view name;  ///< relative name, the entry name it stands for
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::uint32_t crc = 0;   ///< of the content, when crc_known
  std::uint16_t mode = 0;  ///< st_mode, whose bits all lie in 16
  bool crc_known = false;  ///< packed beside the mode: 48 bytes a file
  /// Its place among the files the caller holds (with -m, the record's):
  /// when open, the very file found at its name, to be read through this
  /// rather than opened again by its path; null, or not open: by its path.
  const File* held = nullptr;
  /// The file held open, or null.
  const File* open_held() const;
};

/// The names of listed files, one after another in blocks that never move,
/// so that the files view them without a block of their own each.
class FileNames {
 public:
  std::string_view Keep(std::string_view name);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t room_ = 0;  // its size
};

/// Lists every regular file below `dir`, recursively, their names kept in
/// `names`; symbolic links and special files are left out with a note on
/// `messages`, and so are pkunzip's record and the files a killed pkunzip
/// left unfinished (IsPartialExtraction).
dos::Status ListFiles(const std::string& dir, std::vector<SourceFile>* files, FileNames* names,
                      std::ostream& messages);

}  // namespace archive
