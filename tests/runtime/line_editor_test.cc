/*
 * Feeds keys one at a time to a line editor bound to a screen, then checks both the edited text
 * and the cells it echoed into. The key table works on the text, cursor, insert mode and bell
 * count that the Edit helper collects after the last key. The later tests read the screen for
 * colours, blanking, wrapping and scrolling. The editor starts its line where the screen's cursor
 * stands, so each test places the cursor before it constructs the editor.
 */
#include "src/runtime/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klampakt {
namespace {

using console::Key;
using console::KeyCode;
using Outcome = LineEditor::Outcome;

Key K(KeyCode code, std::uint8_t mods = 0) { return Key{code, 0, mods}; }
// The cast keeps bytes from 0x80 up, such as '\x82', as positive codes.
Key Ch(char c) { return Key{KeyCode::kChar, static_cast<std::uint8_t>(c), 0}; }

// Keys as a list of texts to type and single keys.
struct Keys {
  std::vector<Key> keys;
  // Each element of a braced list first becomes a Keys of its own and is then joined in order, so
  // {"abc", kLeft, "X"} gives five keys. This relies on the constructors below being implicit.
  Keys(std::initializer_list<Keys> parts) {
    for (const Keys& p : parts) keys.insert(keys.end(), p.keys.begin(), p.keys.end());
  }
  Keys(const char* text) {
    // Stops at a zero byte, so a text cannot contain one.
    for (const char* c = text; *c; ++c) keys.push_back(Ch(*c));
  }
  Keys(Key key) : keys{key} {}
  Keys(std::string text) : Keys(text.c_str()) {}
};

const Key kLeft = K(KeyCode::kLeft), kRight = K(KeyCode::kRight);
const Key kCtrlLeft = K(KeyCode::kLeft, console::kCtrl),
          kCtrlRight = K(KeyCode::kRight, console::kCtrl);
const Key kHome = K(KeyCode::kHome), kEnd = K(KeyCode::kEnd);
const Key kCtrlHome = K(KeyCode::kHome, console::kCtrl),
          kCtrlEnd = K(KeyCode::kEnd, console::kCtrl);
const Key kIns = K(KeyCode::kInsert), kDel = K(KeyCode::kDelete), kBs = K(KeyCode::kBackspace);
const Key kEsc = K(KeyCode::kEscape), kTab = K(KeyCode::kTab);

struct Edited {
  std::string text;
  // An offset into the text, from 0 up to its length, not a screen column.
  std::size_t cursor;
  bool insert;
  int bells;
};

// A fresh screen per run: the work area of the path prompt, cursor after it.
Edited Edit(const Keys& keys, Screen& screen) {
  screen.SetWindow(12, 24);
  screen.SetColors(0, 7);
  screen.Clear();
  screen.Locate(18, 45);
  LineEditor editor(screen);
  int bells = 0;
  // Feeding goes on whatever the outcome, so keys after a bell still count, and only bells are
  // tallied.
  for (const Key& k : keys.keys) {
    Outcome o = editor.Feed(k);
    if (o == Outcome::kBell) ++bells;
  }
  return {editor.text(), editor.cursor(), editor.insert_mode(), bells};
}

struct Case {
  const char* name;
  Keys keys;
  std::string text;
  std::size_t cursor;
  // Cases that leave this out expect overwrite mode, the state a new editor starts in.
  bool insert = false;
  int bells = 0;
};

// A tab adds 8 - cursor % 8 blanks: six from offset 2, eight from offset 8. It is done whole or
// refused with one bell. From 240 it ends at 248 and fits; from 248 it would end at 256, past the
// limit of 255. In insert mode the whole text grows, so 250 characters and 8 blanks are too many
// even from offset 0.
TEST(LineEditorTest, KeyTable) {
  // The longest text the editor takes. Overwriting inside it is still allowed, but any key that
  // would lengthen it rings.
  const std::string full(255, 'x');
  // Words are runs of ASCII letters and digits, so "foo bar-baz" has starts at 0, 4 and 8, and
  // Ctrl+Right past the last one goes to the end at 11. The byte 0x82 separates words like
  // punctuation does.
  const Case cases[] = {
      {"typing appends", {"abc"}, "abc", 3},
      {"overwrite replaces", {"abc", kLeft, kLeft, "X"}, "aXc", 2},
      {"insert inserts", {"abc", kLeft, kLeft, kIns, "X"}, "aXbc", 2, true},
      {"backspace", {"abc", kLeft, kBs}, "ac", 1},
      {"backspace at the start does nothing", {"abc", kHome, kBs}, "abc", 0},
      {"del", {"abc", kHome, kDel}, "bc", 0},
      {"del at the end does nothing", {"abc", kDel}, "abc", 3},
      {"left at the start stays", {"a", kLeft, kLeft}, "a", 0},
      {"right at the end appends a blank", {"ab", kRight}, "ab ", 3},
      {"right inside moves", {"ab", kHome, kRight}, "ab", 1},
      {"home and end", {"abc", kHome, kEnd}, "abc", 3},
      {"home ends insert mode", {kIns, "ab", kHome}, "ab", 0, false},
      {"end ends insert mode", {kIns, "ab", kEnd}, "ab", 2, false},
      {"esc clears and ends insert mode", {kIns, "abc", kEsc}, "", 0, false},
      {"ctrl+end cuts the rest", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2},
      {"ins toggles", {kIns, kIns, kIns}, "", 0, true},
      {"ctrl+right to the next word", {"foo bar-baz", kHome, kCtrlRight}, "foo bar-baz", 4},
      {"ctrl+right twice", {"foo bar-baz", kHome, kCtrlRight, kCtrlRight}, "foo bar-baz", 8},
      {"ctrl+right with no next word",
       {"foo bar-baz", kHome, kCtrlRight, kCtrlRight, kCtrlRight},
       "foo bar-baz",
       11},
      {"ctrl+left to the word's start", {"foo bar-baz", kCtrlLeft}, "foo bar-baz", 8},
      {"ctrl+left over punctuation", {"foo bar-baz", kCtrlLeft, kCtrlLeft}, "foo bar-baz", 4},
      {"ctrl+left with no earlier word", {"  foo", kCtrlLeft, kCtrlLeft}, "  foo", 0},
      {"word moves end insert mode", {kIns, "a b", kCtrlLeft}, "a b", 2, false},
      {"words are ascii letters and digits",
       {"a\x82"
        "b",
        kHome, kCtrlRight},
       "a\x82"
       "b",
       2},
      {"tab to the next multiple of 8", {"ab", kTab}, "ab      ", 8},
      {"tab from a multiple of 8", {"abcdefgh", kTab}, "abcdefgh        ", 16},
      {"tab overwrites inside the line", {"abcdefghij", kHome, kTab}, "        ij", 8},
      {"control characters are text", {Keys(Ch('\x01'))}, "\x01", 1},
      {"up, down, ctrl+home, alt+letter ring",
       {"ab", K(KeyCode::kUp), K(KeyCode::kDown), kCtrlHome,
        Key{KeyCode::kChar, 'x', console::kAlt}},
       "ab",
       2,
       false,
       4},
      // F10 too: one typed while a command ran waited in the buffer as a key.
      {"function keys are ignored",
       {"ab", K(KeyCode::kF1), K(KeyCode::kF9), K(KeyCode::kF10), K(KeyCode::kF11),
        K(KeyCode::kF12)},
       "ab",
       2},
      {"the 256th character rings", {full, "y"}, full, 255, false, 1},
      {"insert at the limit rings", {full, kHome, kIns, "y"}, full, 0, true, 1},
      {"overwrite at the limit still writes", {full, kHome, "y"}, "y" + full.substr(1), 1},
      {"right at the limit rings", {full, kRight}, full, 255, false, 1},
      {"tab that would pass the limit changes nothing",
       {std::string(250, 'x'), kTab},
       std::string(250, 'x'),
       250,
       false,
       1},
      {"tab partly past the end within the limit",
       {std::string(245, 'x'), kLeft, kLeft, kLeft, kLeft, kLeft, kTab},
       std::string(240, 'x') + "        ",
       248},
      {"tab partly past the end beyond the limit rings",
       {std::string(250, 'x'), kLeft, kLeft, kTab},
       std::string(250, 'x'),
       248,
       false,
       1},
      {"tab overwriting at the limit fits", {full, kHome, kTab}, "        " + full.substr(8), 8},
      {"tab inserting at the limit rings",
       {std::string(250, 'x'), kHome, kIns, kTab},
       std::string(250, 'x'),
       0,
       true,
       1},
  };
  for (const Case& c : cases) {
    // Nothing carries over between cases: text, insert mode and screen all start afresh.
    Screen screen;
    Edited r = Edit(c.keys, screen);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cursor, c.cursor) << c.name;
    EXPECT_EQ(r.insert, c.insert) << c.name;
    EXPECT_EQ(r.bells, c.bells) << c.name;
  }
}

// Ending keys are only reported. The text stays as it was, so the caller can still read it after
// the outcome.
TEST(LineEditorTest, EndingKeys) {
  const std::pair<Key, Outcome> cases[] = {
      {K(KeyCode::kEnter), Outcome::kEnter},
      {K(KeyCode::kCtrlC), Outcome::kCtrlC},
      {K(KeyCode::kCtrlBreak), Outcome::kCtrlBreak},
  };
  for (const auto& [key, outcome] : cases) {
    Screen screen;
    LineEditor editor(screen);
    editor.Feed(Ch('a'));
    EXPECT_EQ(editor.Feed(key), outcome);
    EXPECT_EQ(editor.text(), "a");
  }
}

// Rows and columns count from 1. The range has to stay within the row, since the loop does not
// move on to the next one.
std::string RowText(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.display().at(row, c).ch);
  return out;
}

void ExpectCursorAt(const Screen& s, int row, int col) {
  EXPECT_EQ(s.display().cursor_row, row);
  EXPECT_EQ(s.display().cursor_col, col);
}

TEST(LineEditorTest, EchoesInTheCurrentColoursWithTheCursorMark) {
  Screen s;
  Edit({"abcd", kLeft}, s);
  EXPECT_EQ(RowText(s, 18, 45, 5), "abcd ");
  // Foreground 0 and background 7 make 7 * 16 + 0 = 0x70.
  EXPECT_EQ(s.display().at(18, 45).attr, 0x70);
  // Four characters fill columns 45 to 48, and one step left puts the cursor on the last of them.
  ExpectCursorAt(s, 18, 48);
  EXPECT_EQ(s.display().cursor, console::CursorShape::kUnderline);

  // Insert mode shows as a half block instead of the underline.
  Edit({"abcd", kIns}, s);
  EXPECT_EQ(s.display().cursor, console::CursorShape::kHalfBlock);
}

TEST(LineEditorTest, DeletingBlanksTheCellsLeftBehind) {
  Screen s;
  s.SetColors(0, 7);
  s.Clear();
  s.Locate(18, 45);
  s.Print("zzzzzzzz", After::kNothing);  // what stood there before stays
  s.Locate(18, 45);
  LineEditor editor(s);
  // The two deletions leave "cdef" and blank the two cells behind it; Esc blanks the rest. Only
  // the six cells the line once covered are touched, so the last two z stay.
  for (const Key& k : Keys{"abcdef", kHome, kDel, kDel, kEsc, "q"}.keys) editor.Feed(k);
  EXPECT_EQ(RowText(s, 18, 45, 8), "q     zz");
}

TEST(LineEditorTest, WrapsOntoTheNextRow) {
  Screen s;
  // Columns 45 to 80 hold 36 characters. The other four go to columns 1 to 4 of row 19, and the
  // cursor follows in column 5.
  Edit({std::string(40, 'w')}, s);
  EXPECT_EQ(RowText(s, 18, 45, 36), std::string(36, 'w'));
  EXPECT_EQ(RowText(s, 19, 1, 5), "wwww ");
  ExpectCursorAt(s, 19, 5);
}

TEST(LineEditorTest, ScrollsThePrintWindowAtItsBottom) {
  Screen s;
  s.SetWindow(12, 24);
  s.SetColors(0, 7);
  s.Clear();
  s.Locate(24, 1);
  s.Print("Path? ", After::kNothing);
  // Markers just outside rows 12 to 24 show whether scrolling touches anything beyond the window.
  s.display().at(11, 1).ch = 'T';  // above the window
  s.display().at(25, 1).ch = 'B';  // below it
  LineEditor editor(s);
  // The prompt takes six cells, so 74 digits fit in columns 7 to 80 and the last six, 4 to 9, need
  // another row.
  for (int i = 0; i < 80; ++i) editor.Feed(Ch(static_cast<char>('0' + i % 10)));
  // 86 cells from row 24: the window scrolled once, the line's start on row 23.
  EXPECT_EQ(RowText(s, 23, 1, 8), "Path? 01");
  EXPECT_EQ(RowText(s, 24, 1, 7), "456789 ");
  EXPECT_EQ(s.display().at(11, 1).ch, 'T');
  EXPECT_EQ(s.display().at(25, 1).ch, 'B');
  // The editor has to move its own idea of the starting row along with the scroll, or later
  // redraws would land one row too low.
  EXPECT_EQ(editor.RowOf(0), 23);
  ExpectCursorAt(s, 24, 7);
}

TEST(LineEditorTest, TextEndingInColumn80PutsTheCursorOnTheNextRow) {
  Screen s;
  s.SetWindow(12, 24);
  // Ten characters from column 71 end exactly in column 80. None needs a new row, but the cursor
  // behind them does, so the window scrolls and the text moves up to row 23.
  s.Locate(24, 71);
  LineEditor editor(s);
  for (char c : std::string("0123456789")) editor.Feed(Ch(c));
  EXPECT_EQ(RowText(s, 23, 71, 10), "0123456789");
  ExpectCursorAt(s, 24, 1);
}

}  // namespace
}  // namespace klampakt
