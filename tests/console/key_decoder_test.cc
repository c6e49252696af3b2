#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

namespace console {
namespace {

Key K(KeyCode code, std::uint8_t mods = 0) { return Key{code, 0, mods}; }
Key Ch(std::uint8_t ch, std::uint8_t mods = 0) { return Key{KeyCode::kChar, ch, mods}; }

std::vector<Key> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, &keys);
  decoder.Timeout(&keys);
  return keys;
}

struct Case {
  const char* bytes;
  std::vector<Key> keys;
};

const Case kCases[] = {
    // Function keys in xterm's, VTE's and the Linux console's forms.
    {"\x1bOP", {K(KeyCode::kF1)}},
    {"\x1bOS", {K(KeyCode::kF4)}},
    {"\x1b[11~", {K(KeyCode::kF1)}},
    {"\x1b[[A", {K(KeyCode::kF1)}},
    {"\x1b[[E", {K(KeyCode::kF5)}},
    {"\x1b[15~", {K(KeyCode::kF5)}},
    {"\x1b[17~", {K(KeyCode::kF6)}},
    {"\x1b[20~", {K(KeyCode::kF9)}},
    {"\x1b[21~", {K(KeyCode::kF10)}},
    {"\x1b[23~", {K(KeyCode::kF11)}},
    {"\x1b[24~", {K(KeyCode::kF12)}},
    {"\x1b[1;2P", {K(KeyCode::kF1, kShift)}},
    {"\x1bO5P", {K(KeyCode::kF1, kCtrl)}},
    {"\x1b[21;2~", {K(KeyCode::kF10, kShift)}},
    {"\x1b[21;3~", {K(KeyCode::kF10, kAlt)}},
    {"\x1b[21;5~", {K(KeyCode::kF10, kCtrl)}},
    // Cursor keys, plain, in application mode, and with Ctrl.
    {"\x1b[A", {K(KeyCode::kUp)}},
    {"\x1b[B", {K(KeyCode::kDown)}},
    {"\x1bOC", {K(KeyCode::kRight)}},
    {"\x1b[D", {K(KeyCode::kLeft)}},
    {"\x1b[1;5C", {K(KeyCode::kRight, kCtrl)}},
    {"\x1b[1;5D", {K(KeyCode::kLeft, kCtrl)}},
    {"\x1bOd", {K(KeyCode::kLeft, kCtrl)}},
    // Home and End in all their forms; Ctrl+Home and Ctrl+End.
    {"\x1b[H", {K(KeyCode::kHome)}},
    {"\x1bOH", {K(KeyCode::kHome)}},
    {"\x1b[1~", {K(KeyCode::kHome)}},
    {"\x1b[7~", {K(KeyCode::kHome)}},
    {"\x1b[F", {K(KeyCode::kEnd)}},
    {"\x1bOF", {K(KeyCode::kEnd)}},
    {"\x1b[4~", {K(KeyCode::kEnd)}},
    {"\x1b[8~", {K(KeyCode::kEnd)}},
    {"\x1b[1;5H", {K(KeyCode::kHome, kCtrl)}},
    {"\x1b[7^", {K(KeyCode::kHome, kCtrl)}},
    {"\x1b[1;5F", {K(KeyCode::kEnd, kCtrl)}},
    {"\x1b[4;5~", {K(KeyCode::kEnd, kCtrl)}},
    {"\x1b[2~", {K(KeyCode::kInsert)}},
    {"\x1b[3~", {K(KeyCode::kDelete)}},
    {"\x1b[5~", {K(KeyCode::kPageUp)}},
    {"\x1b[Z", {K(KeyCode::kBackTab)}},
    // Single bytes.
    {"\x7f", {K(KeyCode::kBackspace)}},
    {"\x08", {K(KeyCode::kBackspace)}},
    {"\t", {K(KeyCode::kTab)}},
    {"\r", {K(KeyCode::kEnter)}},
    {"\x03", {K(KeyCode::kCtrlC)}},
    {"\x1c", {K(KeyCode::kCtrlBreak)}},
    {"\x01", {Ch(0x01)}},
    {"a Z~", {Ch('a'), Ch(' '), Ch('Z'), Ch('~')}},
    // Esc alone, Alt+letter, and ESC before something that is no sequence.
    {"\x1b", {K(KeyCode::kEscape)}},
    {"\x1bx", {Ch('x', kAlt)}},
    {"\x1b"
     "F",
     {Ch('F', kAlt)}},
    {"\x1b[", {Ch('[', kAlt)}},
    {"\x1b\x1b", {K(KeyCode::kEscape), K(KeyCode::kEscape)}},
    {"\x1b\r", {K(KeyCode::kEscape), K(KeyCode::kEnter)}},
    // UTF-8 back to code page 437; what it cannot show is dropped.
    {"\xc3\xa9", {Ch(0x82)}},
    {"\xe2\x96\x88", {Ch(0xDB)}},
    {"\xe2\x82\xac", {}},
    {"\xff", {}},
    // Reports and unknown sequences name no key.
    {"\x1b[?1;2c", {}},
    {"\x1b[99~", {}},
    // A number too long for any key, however long, names none either.
    {"\x1b[99999999999999999999;99999999999999999999~x", {Ch('x')}},
    // Keys in a row, as a paste or a fast typist sends them.
    {"ab\x1b[21~\r", {Ch('a'), Ch('b'), K(KeyCode::kF10), K(KeyCode::kEnter)}},
};

TEST(KeyDecoder, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  const std::string bytes = "\x1b[1;5C\xc3\xa9";
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.Feed(std::string_view(bytes).substr(0, cut), &keys);
    EXPECT_TRUE(decoder.Pending() || !keys.empty()) << cut;
    decoder.Feed(std::string_view(bytes).substr(cut), &keys);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(keys, (std::vector<Key>{K(KeyCode::kRight, kCtrl), Ch(0x82)})) << cut;
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Timeout(&keys);
  EXPECT_EQ(keys, std::vector<Key>{K(KeyCode::kEscape)});
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace console
