// What the end-to-end tests of the runs share: real archives made with Info-ZIP
// zip, their checks with unzip, and the program started on a pseudo-terminal.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness/pty_terminal.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace e2e::runs {

namespace fs = std::filesystem;
using klampakt_test::DosPath;
using klampakt_test::ReadHostFile;
using klampakt_test::ScratchDir;
using klampakt_test::WriteHostFile;

/// Text that compresses well but differs from line to line.
inline std::string CompressibleText(int lines, int seed) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "line " + std::to_string(i * seed % 977) + " of a text that repeats itself, seed " +
            std::to_string(seed) + "\n";
  }
  return text;
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

/// Runs a shell command line; true when it exits 0.
inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

/// How long a run may take before a test gives up on it: a hang guard,
/// never a measure. A loaded two-core machine compresses many times slower.
inline constexpr milliseconds kRunPatience{240000};

/// Zips the files under `source` (relative names, folders kept) into
/// `archive` with `zip -1`.
inline void ZipFolder(const fs::path& source, const fs::path& archive) {
  fs::create_directories(archive.parent_path());
  ASSERT_TRUE(
      Shell("cd " + Quote(source) + " && zip -q -1 -r " + Quote(fs::absolute(archive)) + " ."));
}

/// unzip -t passes and the archive's contents equal the files under
/// `source`, byte for byte, with nothing missing and nothing added.
inline void ExpectSameContents(const fs::path& archive, const fs::path& source) {
  ASSERT_TRUE(Shell("unzip -tqq " + Quote(archive))) << archive;
  const fs::path out = archive.parent_path() / ".check";
  fs::remove_all(out);
  ASSERT_TRUE(Shell("unzip -qq " + Quote(archive) + " -d " + Quote(out)));
  EXPECT_TRUE(Shell("diff -r " + Quote(source) + " " + Quote(out) + " >/dev/null")) << archive;
  fs::remove_all(out);
}

/// The program started in `cwd` with `args` as its command line.
inline std::unique_ptr<PtyTerminal> StartProgram(const fs::path& cwd,
                                                 const std::vector<std::string>& args,
                                                 std::vector<std::string> env = BaseEnvironment()) {
  Launch launch;
  launch.argv.push_back(BinPath("klampakt"));
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = cwd.string();
  launch.env = std::move(env);
  return std::make_unique<PtyTerminal>(launch);
}

/// Reads output until `row` holds `text` anywhere; true when it did.
inline bool WaitForRowWith(PtyTerminal& terminal, int row, std::string_view text,
                           milliseconds timeout = kRunPatience) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (terminal.Row(row).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    terminal.Pump(milliseconds(20));
  }
  return true;
}

/// Ends a run that stopped with a fatal report: answers its key prompt.
/// Returns the screen as it stood.
inline std::string AnswerKeyPrompt(PtyTerminal& terminal) {
  auto deadline = std::chrono::steady_clock::now() + kRunPatience;
  while (terminal.Dump().find("Hit any key to return to system") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    terminal.Pump(milliseconds(20));
  }
  std::string screen = terminal.Dump();
  // Keys typed during the prompt's short delay are thrown away: type until
  // one is taken.
  EXPECT_TRUE(terminal.SendUntilExit(" ").has_value());
  return screen;
}

/// The column a line of `length` characters is centred at: 40 - L/2 to the
/// nearest whole, halves to even.
inline int CentredAt(std::size_t length) {
  return static_cast<int>(std::nearbyint(40.0 - static_cast<double>(length) / 2));
}

/// Runs `program` in `cwd` with no terminal at all, standard output and
/// error into out.txt and err.txt there; true when it exits 0.
inline bool RunWithoutTerminal(const fs::path& cwd, const fs::path& program,
                               const std::string& args) {
  return Shell("cd " + Quote(cwd) + " && setsid -w " + Quote(program) + " " + args +
               " < /dev/null > out.txt 2> err.txt");
}

/// The text of `row` without its trailing blanks.
inline std::string RowTrimmed(const PtyTerminal& terminal, int row) {
  std::string text = terminal.Row(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace e2e::runs
