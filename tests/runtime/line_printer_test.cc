/*
 * Sends printed items through a line printer into a sink that keeps the bytes and the source line
 * of each write. The printer tracks a column that starts at 0, and both the print zones and Tab
 * derive their blanks from it. Each test therefore depends on the order of its calls, since every
 * item moves the column for the next one.
 */
#include "src/runtime/line_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/events.h"
#include "src/runtime/fatal.h"

namespace klampakt {
namespace {

// Records what a file would receive, and from which of the system's places.
class RecordingSink : public TextSink {
 public:
  void WriteBytes(std::string_view bytes, const std::source_location& site) override {
    written += bytes;
    // One entry per call, not per line of text, so the list also shows how many writes an item
    // took.
    lines.push_back(site.line());
  }
  std::string written;
  std::vector<unsigned> lines;
};

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(LinePrinterTest, ResultsLogLine) {
  RecordingSink sink;
  LinePrinter out(sink);
  out.Print("C:\\ZIPS\\A.ZIP", After::kNothing);
  out.Print(",", After::kNothing);
  out.PrintNumber(12345, After::kNothing);
  out.Print(",", After::kNothing);
  // A positive number is written with a blank in front and one behind, which separates it from the
  // commas. The line end sets the column back to 0.
  out.PrintNumber(12000, After::kEndOfLine);
  EXPECT_EQ(sink.written, "C:\\ZIPS\\A.ZIP, 12345 , 12000 \r\n");
  EXPECT_EQ(out.column(), 0);
}

TEST(LinePrinterTest, NextPrintZone) {
  RecordingSink sink;
  LinePrinter out(sink);
  // The number takes three columns, so 11 blanks reach the next zone at column 14.
  out.PrintNumber(3, After::kNextZone);
  out.Print("ABC", After::kEndOfLine);
  EXPECT_EQ(sink.written, " 3 " + Blanks(11) + "ABC\r\n");

  struct Case {
    int column;
    int blanks;
  };
  // Zones are 14 wide and the padding is 14 - column % 14. At column 100 the remainder is 2, which
  // gives 12 blanks; at an exact boundary a whole zone is added.
  for (const Case c : {Case{0, 14}, Case{1, 13}, Case{13, 1}, Case{14, 14}, Case{100, 12}}) {
    SCOPED_TRACE(c.column);
    RecordingSink zone_sink;
    LinePrinter zone(zone_sink);
    zone.Print(std::string(static_cast<std::size_t>(c.column), 'x'), After::kNextZone);
    EXPECT_EQ(zone_sink.written,
              std::string(static_cast<std::size_t>(c.column), 'x') + Blanks(c.blanks));
    EXPECT_EQ(zone.column(), c.column + c.blanks);  // never a line break, however wide
  }
}

// Tab positions count from 1 while the column counts from 0, so Tab(25) after 8 characters adds 24
// - 8 = 16 blanks. If the column is already past the target, a new line comes first; if it is
// exactly there, nothing is written.
TEST(LinePrinterTest, Tab) {
  struct Case {
    std::string before;
    int n;
    std::string want;
  };
  const std::string thirty(30, 'T');
  const Case cases[] = {
      {"FILENAME", 25, "FILENAME" + Blanks(16) + "X"},
      {thirty, 25, thirty + "\r\n" + Blanks(24) + "X"},
      {"", 1, "X"},
      {"", 0, "X"},  // below 1 counts as 1
      {"AB", 0, "AB\r\nX"},
      {"AB", 3, "ABX"},
      {"", 100, Blanks(99) + "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    RecordingSink sink;
    LinePrinter out(sink);
    out.Print(c.before, After::kNothing);
    out.Tab(c.n);
    out.Print("X", After::kNothing);
    EXPECT_EQ(sink.written, c.want);
  }
}

// Tab, Ctrl-Z and line feed add nothing, and bytes such as 0xDB count as one each. Only the
// carriage return resets: after "xy\rz" the column is 1, and "q\n" makes it 2.
TEST(LinePrinterTest, ColumnCountsPrintableBytesAndResetsAtCarriageReturn) {
  RecordingSink sink;
  LinePrinter out(sink);
  out.Print("ab\tc\x1a", After::kNothing);
  EXPECT_EQ(out.column(), 3);
  out.Print("\xDB\xDB", After::kNothing);
  EXPECT_EQ(out.column(), 5);
  out.Print("xy\rz", After::kNothing);
  EXPECT_EQ(out.column(), 1);
  out.Print("q\n", After::kNothing);
  EXPECT_EQ(out.column(), 2);
  out.Print("", After::kNothing);
  EXPECT_EQ(sink.written, "ab\tc\x1a\xDB\xDBxy\rzq\n");
}

TEST(LinePrinterTest, WritesCarryTheSystemsPlace) {
  RecordingSink sink;
  LinePrinter out(sink);
  // The expected numbers are offsets from this line, so the three calls must stay directly below
  // it, one to a line.
  const unsigned line = std::source_location::current().line();
  out.Print("a", After::kEndOfLine);
  out.Tab(20);
  out.PrintNumber(1, After::kNextZone);
  ASSERT_FALSE(sink.lines.empty());
  // Text and line end are separate writes, as are the number and its zone padding, while Tab from
  // column 0 makes one write.
  const std::vector<unsigned> want{line + 1, line + 1, line + 2, line + 3, line + 3};
  EXPECT_EQ(sink.lines, want);
}

TEST(LinePrinterTest, EachItemIsAStepBoundary) {
  RecordingSink sink;
  LinePrinter out(sink);
  console::PostEvent(console::kQuitRequested);
  EXPECT_THROW(out.Print("a", After::kEndOfLine), ProgramEnd);
  // Posted again so that Tab meets a pending request of its own.
  console::PostEvent(console::kQuitRequested);
  EXPECT_THROW(out.Tab(5), ProgramEnd);
  console::ClearEvent(console::kQuitRequested);
  // Both calls stopped before any byte reached the sink.
  EXPECT_EQ(sink.written, "");
}

}  // namespace
}  // namespace klampakt
