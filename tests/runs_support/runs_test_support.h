// Shared by the tests of the runs: a scratch current directory, files read
// and written whole, and the screen model read back as text and colours.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "src/runtime/fatal.h"
#include "src/runtime/files.h"
#include "src/runtime/screen.h"

namespace klampakt::testing {

/// Makes a fresh directory the current one for the test's lifetime; every
/// file the program opens by a bare name lands in it. An 8.3 name in /tmp,
/// whatever TMPDIR says, so that its DOS name is its own and no alias can
/// shift while other tests add and remove folders beside it.
class ScopedWorkDir {
 public:
  ScopedWorkDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = "/tmp/kpXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScopedWorkDir() {
    CloseAll();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The characters of `row`, columns `from` to `to`.
inline std::string RowText(int row, int from = 1, int to = 80) {
  std::string text;
  for (int col = from; col <= to; ++col) {
    text.push_back(static_cast<char>(TheScreen().display().at(row, col).ch));
  }
  return text;
}

inline int ForegroundAt(int row, int col) { return TheScreen().display().at(row, col).attr & 0x0F; }

/// The work area as the program sets it up: rows 12 to 24, colour 0 on 7.
inline void SetUpWorkArea() {
  Screen& screen = TheScreen();
  screen.SetWindow(1, 24);
  screen.SetColors(7, 0);
  screen.Clear();
  screen.SetWindow(12, 24);
  screen.SetColors(0, 7);
  screen.Clear();
}

/// The error number a callable ends the program with, or 0 when it returns.
template <typename F>
int FatalCodeOf(F&& f) {
  try {
    f();
  } catch (const FatalError& error) {
    return static_cast<int>(error.code);
  }
  return 0;
}

}  // namespace klampakt::testing
