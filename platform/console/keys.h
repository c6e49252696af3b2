// PC keys as the program sees them, decoded from what a terminal sends.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

enum class KeyCode : std::uint8_t {
  kChar,  ///< a character key: `ch` holds its code page 437 byte
  kEnter,
  kTab,
  kBackTab,  ///< Shift+Tab
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kCtrlC,      ///< byte 0x03
  kCtrlBreak,  ///< Ctrl+\ (byte 0x1C)
};

/// Modifier bits, as xterm encodes them (parameter minus one).
enum Modifier : std::uint8_t {
  kShift = 1u << 0,
  kAlt = 1u << 1,
  kCtrl = 1u << 2,
};

struct Key {
  KeyCode code = KeyCode::kChar;
  std::uint8_t ch = 0;    ///< kChar only: the code page 437 byte
  std::uint8_t mods = 0;  ///< Modifier bits; Alt+letter is kChar with kAlt

  bool ctrl() const { return (mods & kCtrl) != 0; }
  bool alt() const { return (mods & kAlt) != 0; }
  bool shift() const { return (mods & kShift) != 0; }
  /// The quit key: F10 with no modifier.
  bool IsPlainF10() const { return code == KeyCode::kF10 && mods == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

using Clock = std::chrono::steady_clock;

/// A key with the moment it arrived (monotonic clock).
struct TimedKey {
  Key key;
  Clock::time_point at;
};

}  // namespace console
