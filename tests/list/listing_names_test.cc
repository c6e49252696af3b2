/*
 * Pins down the two steps that turn listing text into file names: ReadWholeLine cuts the file into
 * lines, and NameFromListingLine takes a name out of one line or skips it. Both tests are tables
 * of input and expected result; the line reader's cases go through a real file, the name cases
 * need none.
 */
#include "src/list/listing_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::ScopedWorkDir;
using klampakt_test::WriteHostFile;

// The base is the first eight characters without trailing spaces; the extension is the last three
// of the first twelve. So "ABCDEFGHXZIP" loses its X, and the short "README" uses its own end
// twice, giving README.DME. Empty lines and lines starting with a space or a full stop are
// skipped.
TEST(NameFromListingLineTest, MakesBaseFullStopAndLastThree) {
  const struct {
    const char* line;
    const char* name;  // nullptr: skipped
  } cases[] = {
      {"FOO      ZIP     12345 01-02-24  3:04p", "FOO.ZIP"},
      {"MYARCH~1 ZIP", "MYARCH~1.ZIP"},
      {"ABCDEFGHXZIP", "ABCDEFGH.ZIP"},
      {"README", "README.DME"},
      {"AB", "AB.AB"},
      {"File not found", "File not.fou"},
      {"\tTAB", "\tTAB.TAB"},
      {"A  B     Z P", "A  B.Z P"},
      {"", nullptr},
      {" Volume in drive C has no label", nullptr},
      {".            <DIR>", nullptr},
      {"..           <DIR>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<std::string> name = NameFromListingLine(c.line);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value());
    } else {
      EXPECT_EQ(name.value_or("(skipped)"), c.name);
    }
  }
}

// CR ends a line and takes one directly following LF with it; any other LF is text. Hence
// "A\r\n\nB" gives "A" and "\nB". A line end at the end of the file adds no empty line.
TEST(ReadWholeLineTest, SplitsByTheWholeLineRule) {
  const struct {
    const char* what;
    // A std::string with an explicit length, because one case has a NUL inside.
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF and CR alone", "A\r\nB\rC\r\n", {"A", "B", "C"}},
      {"last line without a line end", "A\r\nB", {"A", "B"}},
      {"empty lines", "\r\n\r\nA\r\n", {"", "", "A"}},
      {"a lone LF and the CR after it belong to the line", "A\nB\n\rC\rD", {"A\nB\n\rC", "D"}},
      {"LF at the start of a line", "A\r\n\nB\r\n", {"A", "\nB"}},
      {"NUL is dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"Ctrl-Z ends the file",
       "A\r\nBC\x1a"
       "D\r\nE\r\n",
       {"A", "BC"}},
      {"no length limit", std::string(5000, 'X') + "\r\n", {std::string(5000, 'X')}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWorkDir dir;
    WriteHostFile(dir / "L.TXT", c.content);
    File file = OpenFile("L.TXT", OpenMode::kInput);
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(ReadWholeLine(file));
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace klampakt
