// Number values and their text forms. Every count, size, total and index is
// an IEEE single-precision value; expressions are evaluated in long double
// and rounded to float once, when stored or printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace klampakt {

using Number = float;

/// Rounds an evaluated expression to a number value (once, when stored).
inline Number Store(long double value) { return static_cast<Number>(value); }

/// A 64-bit file length as a number value, nearest representable, never wrapped.
Number FromLength(std::uint64_t length);

/// A short text held inline: number texts never exceed 13 characters, so
/// forming one allocates nothing.
struct NumberText {
  char data[16];
  std::uint8_t size = 0;
  std::string_view view() const { return {data, size}; }
  operator std::string_view() const { return view(); }
};

/// Sign position (blank or "-") and body: '␣5', '-.5', '␣1.234568E+08'.
NumberText FormatNumber(Number value);
/// The string form: the number text.
inline NumberText StringForm(Number value) { return FormatNumber(value); }
/// The number item: number text and one blank.
NumberText NumberItem(Number value);

std::string_view TrimLeft(std::string_view text);   ///< blanks (32) only
std::string_view TrimRight(std::string_view text);  ///< blanks (32) only
inline std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

/// Nearest whole number, halves to even, as a signed 16-bit whole number
/// (values beyond that range are clamped to it).
int NearestWhole(long double value);
/// Nearest whole of 40 - L/2, with no rounding before the last step.
int CentredColumn(long double length);

}  // namespace klampakt
