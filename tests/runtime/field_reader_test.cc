/*
 * Reads comma-separated text and number fields from small files and checks both the values and
 * where reading stops. Each table case names its fields in order, a string calling ReadTextField
 * and a float ReadNumberField, and then compares the bytes left over. NumberFromText is tested
 * apart for its number forms, rounding and overflow. The last tests cover input that runs out
 * before a field begins.
 */
#include "src/runtime/field_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::FatalNumber;
using klampakt_test::ScopedWorkDir;
using klampakt_test::WriteHostFile;

using Value = std::variant<std::string, float>;

struct Case {
  const char* what;
  std::string content;
  std::vector<Value> fields;  // a string asks for a text field, a float for a number
  std::string rest;           // what the next read would start with
};

Value Text(const char* text) { return std::string(text); }

class FieldReaderTest : public ::testing::Test {
 protected:
  File Open(const std::string& content) {
    WriteHostFile(dir_ / "F.TXT", content);
    return OpenFile("F.TXT", OpenMode::kInput);
  }
  // This reads the file to its end, so it comes after the fields. Ctrl-Z counts as the end, and
  // nothing behind it is returned.
  static std::string Rest(File& file) {
    std::string rest;
    while (!file.AtEnd()) rest.push_back(static_cast<char>(file.ReadByte()));
    return rest;
  }
  ScopedWorkDir dir_;
};

// A field takes its terminator with it: a comma, or a carriage return with one line feed. Blanks
// before the terminator go too; if the comma in "12345 , 12000" stayed behind, the next number
// would be read as an empty field, 0. In "12\n34" the line feed does not end the field, but
// conversion stops there and gives 12.
TEST_F(FieldReaderTest, ReadsFieldsAndConsumesWhatEndedThem) {
  const Case cases[] = {
      {"results log line",
       "C:\\ZIPS\\A.ZIP, 12345 , 12000 \r\nB",
       {Text("C:\\ZIPS\\A.ZIP"), 12345.f, 12000.f},
       "B"},
      {"record spanning lines", "A.ZIP\r\n 5 , 7 \r\nB", {Text("A.ZIP"), 5.f, 7.f}, "B"},
      {"sorted list line", "FOO.ZIP     \r\nA.ZIP", {Text("FOO.ZIP")}, "A.ZIP"},
      {"quoted text keeps commas", "\"AB,C\"\r\nX", {Text("AB,C")}, "X"},
      {"unquoted text ends at a comma", "AB,C\r\n", {Text("AB")}, "C\r\n"},
      {"quoted text keeps blanks and line ends", "\" A\r\nB \"  ,X", {Text(" A\r\nB ")}, "X"},
      {"after a closing quote other text begins the next field", "\"AB\"  X", {Text("AB")}, "X"},
      {"leading tabs go, trailing tabs stay", "\t AB\t ,X", {Text("AB\t")}, "X"},
      {"a line feed inside a text is dropped", "AB\nCD\n\rEF\r\nX", {Text("ABCDEF")}, "X"},
      {"NUL is dropped", std::string("A\0B,X", 5), {Text("AB")}, "X"},
      {"a carriage return takes one line feed only", "AB\r\n\nX", {Text("AB")}, "\nX"},
      {"empty fields", ",,\r\nX", {Text(""), 0.f, 0.f}, "X"},
      {"a blank ends a number", " 5 7\r\n", {5.f, 7.f}, ""},
      {"a line feed stays in a number's text", "12\n34 ,X", {12.f}, "X"},
      {"Ctrl-Z ends the data inside a field", "A.ZIP, 5\x1a, 7", {Text("A.ZIP"), 5.f}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file = Open(c.content);
    for (const Value& field : c.fields) {
      if (const std::string* text = std::get_if<std::string>(&field)) {
        EXPECT_EQ(ReadTextField(file), *text);
      } else {
        EXPECT_EQ(ReadNumberField(file), std::get<float>(field));
      }
    }
    EXPECT_EQ(Rest(file), c.rest);
    // The next case writes the same F.TXT again.
    file.Close();
  }
}

// Conversion takes the longest valid start of the text and gives 0 if there is none; an exponent
// without digits is dropped. Above 16777216 a float holds only even numbers, so 16777217 and
// 16777219 lie halfway and go to the neighbour with the even mantissa, 16777216 and 16777220.
TEST(NumberFromTextTest, ReadsTheNumberFormAndRoundsOnce) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"ABC", 0.f},
      {"", 0.f},
      {"12X", 12.f},
      {"-1.5E+2", -150.f},
      {"1.677722E+07", 16777220.f},
      {"16777217", 16777216.f},
      {"16777219", 16777220.f},
      {"123456789", 123456792.f},
      {"1.5D3", 1500.f},
      {"2d-1", 0.2f},
      {"2e1", 20.f},
      {"+.5", 0.5f},
      {".", 0.f},
      {"-", 0.f},
      {"1E", 1.f},
      {"1E+", 1.f},
      {"1.2.3", 1.2f},
      {" \t\n42", 42.f},
      {"0.1", 0.1f},
      {"1E-400", 0.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberFromText(c.text), c.value);
  }
}

// 1E39 fits a double but not a float, whose limit is about 3.4E38, so the range that counts is the
// float's. Too small a value gives 0 instead.
TEST(NumberFromTextTest, ValuesBeyondTheRangeOverflow) {
  for (const char* text : {"1E400", "1D309", "-2E308", "1E39"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FatalNumber([&] { NumberFromText(text); }), 6);
  }
}

TEST_F(FieldReaderTest, NothingButBlanksOrCtrlZLeftIsInputPastEnd) {
  for (const char* content : {"", "   ",
                              "\x1a"
                              "ABC",
                              "  \x1a 5"}) {
    SCOPED_TRACE(content);
    File file = Open(content);
    EXPECT_EQ(FatalNumber([&] { ReadTextField(file); }), 62);
    // The failed text read leaves the file at its end, so the number read fails the same way.
    EXPECT_EQ(FatalNumber([&] { ReadNumberField(file); }), 62);
    file.Close();
  }
}

TEST_F(FieldReaderTest, AnEmptyLastLineCutsARecordShort) {
  File file = Open("A.ZIP, 5 , 7 \r\n\r\n");
  ReadTextField(file);
  ReadNumberField(file);
  ReadNumberField(file);
  // The empty line still holds a line break, so a loop that tests AtEnd would start another record
  // here: the name reads as empty, and the error comes only with the first number.
  ASSERT_FALSE(file.AtEnd());
  EXPECT_EQ(ReadTextField(file), "");
  EXPECT_EQ(FatalNumber([&] { ReadNumberField(file); }), 62);
}

}  // namespace
}  // namespace klampakt
