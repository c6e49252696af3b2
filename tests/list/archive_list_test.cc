/*
 * Checks how a directory listing in names.tmp becomes a sorted list of archive names, and how the
 * spinner shows progress meanwhile. Build writes the listing into the test's own working
 * directory, runs BuildArchiveList, which replaces the same file with its result, and hands back
 * the rewritten bytes. The spinner tests drive Spinner directly and read its mark from row 13; a
 * list test then uses that mark to tell how many updates a build made. The screen is shared
 * through TheScreen(), so the work area is set up afresh before rows are compared.
 */
#include "src/list/archive_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "src/list/spinner.h"
#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::FatalNumber;
using klampakt_test::ForegroundAt;
using klampakt_test::ReadHostFile;
using klampakt_test::RowText;
using klampakt_test::ScopedWorkDir;
using klampakt_test::WriteHostFile;

class ArchiveListTest : public ::testing::Test {
 protected:
  void SetUp() override { klampakt_test::SetUpWorkArea(); }
  // Builds the list from `listing`; returns the rewritten names.tmp.
  std::string Build(const std::string& listing, Number& count) {
    WriteHostFile(dir_ / "names.tmp", listing);
    BuildArchiveList(count);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "names.srt"));
    return ReadHostFile(dir_ / "names.tmp");
  }
  ScopedWorkDir dir_;
};

// A fresh spinner draws a blank, then goes round four marks: backslash, bar, dash, slash. Update k
// therefore shows entry k - 1 of `expected`. The mark in column 76 has its own colour, 5, while
// the label and the colour left set afterwards are 0.
TEST(SpinnerTest, ShowsTheCharacterChosenByThePreviousUpdate) {
  klampakt_test::SetUpWorkArea();
  Spinner spinner;
  const char expected[] = {' ', '\\', '|', '-', '/', '\\', '|'};
  for (char mark : expected) {
    spinner.Update(kReadingLabel);
    EXPECT_EQ(RowText(13, 65, 76), std::string("  READING: ") + mark);
    EXPECT_EQ(ForegroundAt(13, 75), 0);
    EXPECT_EQ(TheScreen().row(), 14);
    EXPECT_EQ(TheScreen().col(), 1);
    EXPECT_EQ(TheScreen().foreground(), 0);
  }
  EXPECT_EQ(ForegroundAt(13, 76), 5);
}

// Counts up to 9 go more than twice round the four marks, and `before` varies the mark they start
// from. Comparing character() as well as the row covers the mark the next update would draw.
TEST(SpinnerTest, DeferredUpdatesLeaveWhatAsManyUpdatesWould) {
  for (int before : {0, 1, 3}) {
    for (int count = 1; count <= 9; ++count) {
      SCOPED_TRACE(::testing::Message() << before << " then " << count);
      Spinner direct, deferred;
      klampakt_test::SetUpWorkArea();
      for (int i = 0; i < before; ++i) direct.Update(kReadingLabel);
      for (int i = 0; i < count; ++i) direct.Update(kSortingLabel);
      const std::string expected = RowText(13);

      // Wipes what `direct` drew; otherwise a Flush that drew nothing would still match.
      klampakt_test::SetUpWorkArea();
      for (int i = 0; i < before; ++i) deferred.Update(kReadingLabel);
      for (int i = 0; i < count; ++i) deferred.DeferredUpdate(kSortingLabel);
      deferred.Flush();
      EXPECT_EQ(RowText(13), expected);
      EXPECT_EQ(deferred.character(), direct.character());
    }
  }
}

// The heading and the blank line are neither listed nor counted. Names are padded to 12 bytes, and
// CR LF makes 14. A.ZIP comes before AB.zip because the full stop (0x2E) is below B (0x42).
TEST_F(ArchiveListTest, WritesTheSortedNamesAsFourteenByteLines) {
  Number count = 0;
  const std::string list = Build(
      " Volume in drive C has no label\r\n"
      "ZED      ZIP     10 01-02-24  3:04p\r\n"
      "\r\n"
      "A        ZIP     20 01-02-24  3:04p\r\n"
      "AB       zip     30 01-02-24  3:04p\r\n",
      count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list, "A.ZIP       \r\nAB.zip      \r\nZED.ZIP     \r\n");
  EXPECT_EQ(RowText(17, 30, 49), "PROCESSING FILENAMES");
  EXPECT_EQ(ForegroundAt(17, 30), 1);
  EXPECT_EQ(TheScreen().foreground(), 0);
}

TEST_F(ArchiveListTest, SpinnerTurnsOncePerLineComparisonAndSlot) {
  // Lines read + n x n comparisons + n + 1 slots: 1 + 1 + 2 = 4 updates;
  // 3 + 4 + 3 = 10; 6 + 9 + 4 = 19.
  const struct {
    const char* listing;
    char last_mark;
  } cases[] = {
      {"A ZIP\r\n", '-'},
      {"A ZIP\r\n\r\nB ZIP\r\n", '\\'},
      {"C ZIP\r\n.\r\nA ZIP\r\n\r\n heading\r\nB ZIP", '|'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    klampakt_test::SetUpWorkArea();
    Number count = 0;
    Build(c.listing, count);
    EXPECT_EQ(RowText(13, 65, 76), std::string("  WRITING: ") + c.last_mark);
  }
}

TEST_F(ArchiveListTest, EmptyListingGivesAnEmptyList) {
  Number count = 0;
  EXPECT_EQ(Build("", count), "");
  EXPECT_EQ(count, 0);
  // The one writing update shows no character yet.
  EXPECT_EQ(RowText(13, 65, 76), "  WRITING:  ");
}

// The leftover file holds 600 bytes and three names need 36, so a sort trusting the old length
// would bring OLD.ZIP into the list.
TEST_F(ArchiveListTest, LeftoverScratchRecordsAreNeverRead) {
  std::string leftover;
  for (int i = 0; i < 50; ++i) leftover += "OLD.ZIP     ";
  WriteHostFile(dir_ / "names.srt", leftover);
  Number count = 0;
  EXPECT_EQ(Build("B        ZIP\r\nA        ZIP\r\nC        ZIP\r\n", count),
            "A.ZIP       \r\nB.ZIP       \r\nC.ZIP       \r\n");
}

// Names run downwards, so the sort has to reverse them; the zero-padded digits make byte order
// equal numeric order.
std::string ListingOf(int names) {
  std::string listing;
  for (int i = names; i > 0; --i) {
    char line[32];
    std::snprintf(line, sizeof line, "N%05d   ZIP     123\r\n", i);
    listing += line;
  }
  return listing;
}

TEST_F(ArchiveListTest, SortsTheLargestList) {
  Number count = 0;
  std::string list = Build(ListingOf(16381), count);
  EXPECT_EQ(count, 16381);
  ASSERT_EQ(list.size(), 14u * 16381);
  EXPECT_EQ(list.substr(0, 14), "N00001.ZIP  \r\n");
  EXPECT_EQ(list.substr(list.size() - 14), "N16381.ZIP  \r\n");
}

// Calls BuildArchiveList directly, since Build's checks after the call expect it to return
// normally. One name more than the largest list must end in error 9.
TEST_F(ArchiveListTest, MoreNamesThanTheTableHoldsIsSubscriptOutOfRange) {
  WriteHostFile(dir_ / "names.tmp", ListingOf(16382));
  Number count = 0;
  EXPECT_EQ(FatalNumber([&] { BuildArchiveList(count); }), 9);
}

}  // namespace
}  // namespace klampakt
