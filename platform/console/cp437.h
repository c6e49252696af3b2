// Code page 437 and Unicode: the glyph of every byte (0x00-0x1F and 0x7F
// included, as the PC display shows them) and the way back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console {

/// The Unicode character the PC display shows for `ch` (0x00 as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);
/// The code page 437 byte showing `c`, if there is one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);
/// Appends `c` to `out` in UTF-8.
void AppendUtf8(char32_t c, std::string* out);

}  // namespace console
