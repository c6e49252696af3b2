/*
 * Checks the text DIR writes, from single numbers and entry lines up to whole listings. The first
 * tests compare formatted strings, while the last runs DIR through ListingOn on a terminal and
 * then on a pipe, because only a terminal gets the Linux name after an entry whose DOS name
 * differs.
 */
#include "platform/command/dir_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace command {
namespace {

TEST(GroupedNumber, CommasBetweenGroupsOfThree) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {4294967296ULL, "4,294,967,296"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(GroupedNumber(value), text);
}

// Seconds since the epoch for a UTC wall-clock time.
std::int64_t At(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  // A tm counts years from 1900 and months from 0, so January 2024 is stored as 124 and 0. timegm
  // reads the fields as UTC whatever TZ says.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

// Hours go to a 12-hour clock: 0:00 prints as 12:00a, 12:30 as 12:30p and 13:07 as 1:07p. A folder
// shows <DIR> in place of its size, here 4096.
TEST(DirEntryLine, FixedColumns) {
  // The times come from At in UTC, so the zone is pinned or the printed hours would depend on the
  // machine.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    dos::Entry entry;
    const char* line;
  };
  //                                           1        10  14           27 28      36 38
  const Case cases[] = {
      {{"a.zip", "FOO.ZIP", 1234567, At(2024, 1, 2, 9, 5), false, false},
       "FOO      ZIP     1,234,567 01-02-24   9:05a"},
      {{"My Archive 2024.zip", "MYARCH~1.ZIP", 0, At(1999, 12, 31, 23, 59), false, false},
       "MYARCH~1 ZIP             0 12-31-99  11:59p"},
      {{"readme", "README", 5, At(2026, 6, 15, 0, 0), false, false},
       "README                   5 06-15-26  12:00a"},
      {{"morvex", "MORVEX", 4096, At(2026, 6, 15, 12, 30), true, false},
       "MORVEX       <DIR>         06-15-26  12:30p"},
      {{".", ".", 0, At(2026, 6, 15, 13, 7), true, false},
       ".            <DIR>         06-15-26   1:07p"},
      {{"..", "..", 0, At(2026, 6, 15, 13, 7), true, false},
       "..           <DIR>         06-15-26   1:07p"},
      {{"big", "BIG.ISO", 5000000000ULL, At(2026, 6, 15, 13, 7), false, false},
       "BIG      ISO 5,000,000,000 06-15-26   1:07p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirEntryLine(c.entry), c.line);
  }
}

// The listing of `pattern` as DIR writes it to `fd`.
std::string ListingOn(int fd, int read_fd, const std::string& pattern) {
  // DIR finishes before anything is read, so the listing has to fit in the buffer of the pipe or
  // terminal. A longer one would block here for good.
  RunDir({pattern}, Streams{0, fd, 2});
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(read_fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
    // The writing end is still open in this process, so read would wait instead of reporting the
    // end. The closing line of the listing is what ends the loop.
    if (text.find("bytes free") != std::string::npos) break;
  }
  return text;
}

TEST(DirCommand, OnATerminalEachAliasShowsTheLinuxNameBehindIt) {
  klampakt_test::ScopedTempDir here;
  for (const char* name : {"case.zip", "CASE.ZIP", "My Archive.zip", "PLAIN.ZIP", "esc\x1b[2J.zip"})
    klampakt_test::WriteHostFile(here / name, "PK");

  // A pseudo-terminal in raw mode, so that the bytes arrive as written.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw;
  tcgetattr(terminal, &raw);
  // With output processing left on, the terminal would turn "\n" into "\r\n", and the "\r\n"
  // sought below would arrive as "\r\r\n".
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  const std::string shown = ListingOn(terminal, master, "*.ZIP");
  close(terminal);
  close(master);

  // Sorted by Linux name: "CASE.ZIP" keeps its own name, "case.zip" is the alias.
  EXPECT_NE(shown.find("CASE     ZIP             2 "), std::string::npos) << shown;
  const std::size_t own = shown.find("CASE     ZIP");
  // The search is cut to this one line and starts at offset 12, just past the DOS name and
  // extension.
  EXPECT_EQ(shown.substr(own, shown.find("\r\n", own) - own).find("CASE.ZIP", 12),
            std::string::npos)
      << "no name where it is the DOS name";
  for (const char* tail : {" case.zip\r\n", " My Archive.zip\r\n", " esc?[2J.zip\r\n"}) {
    EXPECT_NE(shown.find(tail), std::string::npos) << tail << "\n" << shown;
  }
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a name is never obeyed";
  EXPECT_NE(shown.find("PLAIN    ZIP             2 "), std::string::npos);
  EXPECT_EQ(shown.find("PLAIN.ZIP"), std::string::npos);

  // Into a file (as the program's own "dir ... > names.tmp") nothing is added.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string filed = ListingOn(pipe_fds[1], pipe_fds[0], "*.ZIP");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  for (const char* name : {"case.zip", "My Archive.zip", "esc"}) {
    EXPECT_EQ(filed.find(name), std::string::npos) << name << "\n" << filed;
  }
  std::size_t line = filed.find("CASE~1   ZIP");
  ASSERT_NE(line, std::string::npos) << filed;
  // The name takes 12 columns, the size ends in column 26, the date fills 28 to 35 and the time
  // ends in column 43.
  EXPECT_EQ(filed.find("\r\n", line) - line, 43u) << "the line ends after the time";
}

}  // namespace
}  // namespace command
