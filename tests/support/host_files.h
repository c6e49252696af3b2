// Host files read and written whole, and small programs written for a test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace klampakt_test {

/// Writes `bytes` into the host file `path`, replacing it; missing folders
/// on the way are made.
void WriteHostFile(const std::filesystem::path& path, std::string_view bytes);

/// The whole content of the host file `path`, or "<missing>".
std::string ReadHostFile(const std::filesystem::path& path);

/// An executable shell script at `path`.
void WriteScript(const std::filesystem::path& path, std::string_view body);

}  // namespace klampakt_test
