// The files below a folder, as pkzip takes them: regular files only, named
// relative to the folder with "/" between parts, in byte order of names.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace archive {

/// A file's host path is its folder's, "/" and its name (not kept with each
/// of a hundred thousand files).
struct SourceFile {
  std::string name;  ///< relative name, the entry name it stands for
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::uint32_t mode = 0;
  std::optional<std::uint32_t> crc;  ///< of the content, when already read
};

/// Lists every regular file below `dir`, recursively; symbolic links and
/// special files are left out with a note on `messages`, and so are pkunzip's
/// record and the files a killed pkunzip left unfinished (IsPartialExtraction).
dos::Status ListFiles(const std::string& dir, std::vector<SourceFile>* files,
                      std::ostream& messages);

}  // namespace archive
