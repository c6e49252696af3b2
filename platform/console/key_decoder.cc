#include "platform/console/key_decoder.h"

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

enum class Parse { kDone, kNeedMore };

// Decodes one key (or one ignored sequence) from the front of `in`; sets
// `used` to the bytes taken.
Parse DecodeOne(std::string_view in, std::size_t* used, std::optional<Key>* key) {
  const auto b0 = static_cast<unsigned char>(in[0]);
  *key = std::nullopt;
  if (b0 >= 0x80) {
    const int len = Utf8Length(b0);
    if (len == 0) {
      *used = 1;
      return Parse::kDone;
    }
    char32_t c = b0 & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
      if (static_cast<std::size_t>(i) >= in.size()) return Parse::kNeedMore;
      const auto b = static_cast<unsigned char>(in[i]);
      if ((b & 0xC0) != 0x80) {  // broken sequence: drop what came so far
        *used = static_cast<std::size_t>(i);
        return Parse::kDone;
      }
      c = (c << 6) | (b & 0x3F);
    }
    *used = static_cast<std::size_t>(len);
    if (auto ch = UnicodeToCp437(c)) *key = Key{KeyCode::kChar, *ch};
    return Parse::kDone;
  }
  if (b0 != kEsc) {
    *used = 1;
    if (b0 < 0x20 || b0 == 0x7F) {
      *key = ControlKey(b0);
    } else {
      *key = Key{KeyCode::kChar, b0};
    }
    return Parse::kDone;
  }
  if (in.size() < 2) return Parse::kNeedMore;
  const char b1 = in[1];
  if (b1 == '[' || b1 == 'O') {
    const bool csi = b1 == '[';
    std::size_t i = 2;
    if (csi && i < in.size() && in[i] == '[') {  // the Linux console's F1-F5
      if (in.size() < 4) return Parse::kNeedMore;
      *used = 4;
      *key = Lookup(kLinuxKeys, in[3], 0);
      return Parse::kDone;
    }
    int params[2] = {0, 0};
    int count = 0;
    bool private_marker = false;
    for (; i < in.size(); ++i) {
      const char c = in[i];
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        if (count <= 2) params[count - 1] = params[count - 1] * 10 + (c - '0');
      } else if (c == ';') {
        count = count == 0 ? 2 : count + 1;
      } else if (c >= 0x3C && c <= 0x3F) {
        private_marker = true;  // a report, not a key
      } else if (c >= 0x20 && c <= 0x2F) {
        // Intermediate bytes: no key uses them.
        private_marker = true;
      } else {
        break;
      }
    }
    if (i >= in.size()) return Parse::kNeedMore;
    *used = i + 1;
    const char final = in[i];
    if (private_marker) return Parse::kDone;
    if (!csi) {
      // Old xterms put the modifier right after SS3: ESC O 5 P.
      *key = Lookup(kSs3Keys, final, ModsOf(params[0]));
      return Parse::kDone;
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
      std::uint8_t mods = ModsOf(params[1]);
      if (final == '^') mods |= kCtrl;
      if (final == '$') mods |= kShift;
      if (final == '@') mods |= kCtrl | kShift;
      for (const NumberKey& k : kTildeKeys) {
        if (k.number == params[0]) *key = Key{k.code, 0, mods};
      }
      return Parse::kDone;
    }
    *key = Lookup(kCsiKeys, final, ModsOf(params[1]));
    return Parse::kDone;
  }
  const auto a = static_cast<unsigned char>(b1);
  if (a >= 0x20 && a < 0x7F) {  // Alt sends ESC before the character
    *used = 2;
    *key = Key{KeyCode::kChar, a, kAlt};
    return Parse::kDone;
  }
  // ESC before a control byte, another ESC or a byte above 127: the Esc
  // key, then that byte decoded on its own.
  *used = 1;
  *key = Key{KeyCode::kEscape};
  return Parse::kDone;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>* out) {
  pending_.append(bytes);
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::size_t used = 0;
    std::optional<Key> key;
    if (DecodeOne(std::string_view(pending_).substr(pos), &used, &key) == Parse::kNeedMore) break;
    if (key) out->push_back(*key);
    pos += used;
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
