#include "platform/command/dir_command.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

TEST(DirEntryLine, FixedColumns) {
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

}  // namespace
}  // namespace command
