#include <algorithm>
#include <array>
#include <string_view>

#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"

namespace dos {

namespace {

using Fields = std::array<char, 11>;

// Copies one field, padded with blanks; a "*" fills the rest with "?".
void FillField(std::string_view text, char* field, std::size_t width) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) {
    if (text[i] == '*') {
      std::fill(field + i, field + width, '?');
      return;
    }
    field[i] = UpperAscii(text[i]);
  }
}

// The 8 + 3 fields of a name; "." and ".." are bases without an extension.
Fields FieldsOf(std::string_view name) {
  Fields f;
  f.fill(' ');
  std::size_t dot = (name == "." || name == "..") ? std::string_view::npos : name.find('.');
  FillField(name.substr(0, dot), f.data(), 8);
  if (dot != std::string_view::npos) FillField(name.substr(dot + 1), f.data() + 8, 3);
  return f;
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view short_name) {
  Fields p = FieldsOf(pattern);
  Fields n = FieldsOf(short_name);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

}  // namespace dos
