/*
 * Reads and writes whole host files in binary mode, so bytes pass unchanged, and builds executable
 * scripts on top of the writer.
 */
#include "tests/support/host_files.h"

#include <fstream>
#include <iterator>

namespace klampakt_test {

namespace fs = std::filesystem;

void WriteHostFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that exists but cannot be opened gives this text too.
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteScript(const fs::path& path, std::string_view body) {
  WriteHostFile(path, "#!/bin/sh\n" + std::string(body));
  // Replaces the mode with 0711.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

}  // namespace klampakt_test
