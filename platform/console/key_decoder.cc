#include "platform/console/key_decoder.h"

#include <algorithm>
#include <optional>

#include "platform/console/cp437.h"

namespace console {
namespace {

constexpr char kEsc = '\x1b';

struct NumberKey {
  int number;
  KeyCode code;
};
// CSI number ~ (and rxvt's ^ $ @ endings).
constexpr NumberKey kTildeKeys[] = {
    {1, KeyCode::kHome},   {2, KeyCode::kInsert},   {3, KeyCode::kDelete}, {4, KeyCode::kEnd},
    {5, KeyCode::kPageUp}, {6, KeyCode::kPageDown}, {7, KeyCode::kHome},   {8, KeyCode::kEnd},
    {11, KeyCode::kF1},    {12, KeyCode::kF2},      {13, KeyCode::kF3},    {14, KeyCode::kF4},
    {15, KeyCode::kF5},    {17, KeyCode::kF6},      {18, KeyCode::kF7},    {19, KeyCode::kF8},
    {20, KeyCode::kF9},    {21, KeyCode::kF10},     {23, KeyCode::kF11},   {24, KeyCode::kF12},
};

struct FinalKey {
  char final;
  KeyCode code;
  std::uint8_t mods;
};
// CSI [1;m] letter.
constexpr FinalKey kCsiKeys[] = {
    {'A', KeyCode::kUp, 0},
    {'B', KeyCode::kDown, 0},
    {'C', KeyCode::kRight, 0},
    {'D', KeyCode::kLeft, 0},
    {'H', KeyCode::kHome, 0},
    {'F', KeyCode::kEnd, 0},
    {'P', KeyCode::kF1, 0},
    {'Q', KeyCode::kF2, 0},
    {'R', KeyCode::kF3, 0},
    {'S', KeyCode::kF4, 0},
    {'Z', KeyCode::kBackTab, 0},
    // rxvt: Shift+arrows.
    {'a', KeyCode::kUp, kShift},
    {'b', KeyCode::kDown, kShift},
    {'c', KeyCode::kRight, kShift},
    {'d', KeyCode::kLeft, kShift},
};
// SS3 [m] letter.
constexpr FinalKey kSs3Keys[] = {
    {'A', KeyCode::kUp, 0},
    {'B', KeyCode::kDown, 0},
    {'C', KeyCode::kRight, 0},
    {'D', KeyCode::kLeft, 0},
    {'H', KeyCode::kHome, 0},
    {'F', KeyCode::kEnd, 0},
    {'P', KeyCode::kF1, 0},
    {'Q', KeyCode::kF2, 0},
    {'R', KeyCode::kF3, 0},
    {'S', KeyCode::kF4, 0},
    {'M', KeyCode::kEnter, 0},
    // rxvt: Ctrl+arrows.
    {'a', KeyCode::kUp, kCtrl},
    {'b', KeyCode::kDown, kCtrl},
    {'c', KeyCode::kRight, kCtrl},
    {'d', KeyCode::kLeft, kCtrl},
};
// The Linux console: CSI [ letter.
constexpr FinalKey kLinuxKeys[] = {
    {'A', KeyCode::kF1, 0}, {'B', KeyCode::kF2, 0}, {'C', KeyCode::kF3, 0},
    {'D', KeyCode::kF4, 0}, {'E', KeyCode::kF5, 0},
};

template <std::size_t N>
std::optional<Key> Lookup(const FinalKey (&table)[N], char final, std::uint8_t mods) {
  for (const FinalKey& k : table) {
    if (k.final == final) return Key{k.code, 0, static_cast<std::uint8_t>(k.mods | mods)};
  }
  return std::nullopt;
}

// xterm's modifier parameter is 1 + the bits.
std::uint8_t ModsOf(int param) {
  return param >= 2 ? static_cast<std::uint8_t>((param - 1) & (kShift | kAlt | kCtrl)) : 0;
}

std::optional<Key> ControlKey(unsigned char b) {
  switch (b) {
    case 0x03: return Key{KeyCode::kCtrlC};
    case 0x1C: return Key{KeyCode::kCtrlBreak};
    case 0x0D: return Key{KeyCode::kEnter};
    case 0x09: return Key{KeyCode::kTab};
    case 0x08:
    case 0x7F: return Key{KeyCode::kBackspace};
    case 0x00: return std::nullopt;  // the PC has no character for it
    default: return Key{KeyCode::kChar, b};
  }
}

// Length of the UTF-8 sequence `lead` begins; 0 for a byte that begins none.
int Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// CSI number endings: rxvt adds modifiers with ^ $ @ where xterm has ~.
struct NumberEnding {
  char final;
  std::uint8_t mods;
};
constexpr NumberEnding kNumberEndings[] = {
    {'~', 0}, {'^', kCtrl}, {'$', kShift}, {'@', kCtrl | kShift}};

// Larger parameters name no key; the cap keeps a long run of digits from
// overflowing.
constexpr int kParamCap = 9999;

// One decoded key (or one ignored sequence, without a key) and the bytes it
// took; none while its bytes have not all come.
struct Decoded {
  std::size_t used;
  std::optional<Key> key;
};
using Result = std::optional<Decoded>;

Result Utf8Char(std::string_view in) {
  const auto lead = static_cast<unsigned char>(in[0]);
  const int len = Utf8Length(lead);
  if (len == 0) return Decoded{1, std::nullopt};
  char32_t c = lead & (0x7F >> len);
  for (std::size_t i = 1; i < static_cast<std::size_t>(len); ++i) {
    if (i >= in.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return Decoded{i, std::nullopt};  // broken: drop what came so far
    c = (c << 6) | (b & 0x3F);
  }
  std::optional<Key> key;
  if (auto ch = UnicodeToCp437(c)) key = Key{KeyCode::kChar, *ch};
  return Decoded{static_cast<std::size_t>(len), key};
}

// The parameters and final byte of ESC [ ... or ESC O ...
struct Sequence {
  int params[2] = {0, 0};
  int count = 0;
  bool report = false;  // a private marker or intermediate bytes: no key sends one
  char final = 0;
};

// Takes one byte before the final one into `s`; false when `c` is the final.
bool TakeParamByte(char c, Sequence* s) {
  if (c >= '0' && c <= '9') {
    if (s->count == 0) s->count = 1;
    if (s->count <= 2) {
      int& p = s->params[s->count - 1];
      p = std::min(p * 10 + (c - '0'), kParamCap);
    }
  } else if (c == ';') {
    s->count = s->count == 0 ? 2 : s->count + 1;
  } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
    s->report = true;
  } else {
    return false;
  }
  return true;
}

std::optional<Key> TildeKey(int number, std::uint8_t mods) {
  for (const NumberKey& k : kTildeKeys)
    if (k.number == number) return Key{k.code, 0, mods};
  return std::nullopt;
}

std::optional<Key> CsiKey(const Sequence& s) {
  const std::uint8_t mods = ModsOf(s.params[1]);
  for (const NumberEnding& e : kNumberEndings)
    if (e.final == s.final) return TildeKey(s.params[0], static_cast<std::uint8_t>(mods | e.mods));
  return Lookup(kCsiKeys, s.final, mods);
}

// ESC [ ... or ESC O ...; old xterms put the modifier right after SS3
// (ESC O 5 P), the Linux console sends F1-F5 as ESC [ [ letter.
Result ControlSequence(std::string_view in) {
  const bool csi = in[1] == '[';
  if (csi && in.size() > 2 && in[2] == '[') {
    if (in.size() < 4) return std::nullopt;
    return Decoded{4, Lookup(kLinuxKeys, in[3], 0)};
  }
  Sequence s;
  std::size_t i = 2;
  while (i < in.size() && TakeParamByte(in[i], &s)) ++i;
  if (i >= in.size()) return std::nullopt;
  s.final = in[i];
  if (s.report) return Decoded{i + 1, std::nullopt};
  return Decoded{i + 1, csi ? CsiKey(s) : Lookup(kSs3Keys, s.final, ModsOf(s.params[0]))};
}

Result Escape(std::string_view in) {
  if (in.size() < 2) return std::nullopt;
  if (in[1] == '[' || in[1] == 'O') return ControlSequence(in);
  const auto a = static_cast<unsigned char>(in[1]);
  // Alt sends ESC before the character.
  if (a >= 0x20 && a < 0x7F) return Decoded{2, Key{KeyCode::kChar, a, kAlt}};
  // ESC before a control byte, another ESC or a byte above 127: the Esc
  // key, then that byte decoded on its own.
  return Decoded{1, Key{KeyCode::kEscape}};
}

// Decodes one key (or one ignored sequence) from the front of `in`.
Result DecodeOne(std::string_view in) {
  const auto b0 = static_cast<unsigned char>(in[0]);
  if (b0 >= 0x80) return Utf8Char(in);
  if (b0 == kEsc) return Escape(in);
  if (b0 < 0x20 || b0 == 0x7F) return Decoded{1, ControlKey(b0)};
  return Decoded{1, Key{KeyCode::kChar, b0}};
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>* out) {
  pending_.append(bytes);
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    Result one = DecodeOne(std::string_view(pending_).substr(pos));
    if (!one) break;
    if (one->key) out->push_back(*one->key);
    pos += one->used;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::Timeout(std::vector<Key>* out) {
  if (pending_ == "\x1b") {
    out->push_back(Key{KeyCode::kEscape});
  } else if (pending_.size() == 2 && pending_[0] == kEsc) {
    // ESC [ or ESC O with nothing after it: Alt with that character.
    out->push_back(Key{KeyCode::kChar, static_cast<std::uint8_t>(pending_[1]), kAlt});
  }
  // Anything longer is a sequence cut short: it names no key.
  pending_.clear();
}

}  // namespace console
