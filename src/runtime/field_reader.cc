#include "src/runtime/field_reader.h"

#include <cmath>
#include <cstdlib>

#include "src/runtime/fatal.h"

namespace klampakt {
namespace {

constexpr int kEnd = -1;
constexpr int kNul = 0;
constexpr int kLineFeed = 10;
constexpr int kReturn = 13;
constexpr int kBlank = 32;
constexpr int kQuote = 34;
constexpr int kComma = 44;

// Skips blanks (not tabs) up to the field's first character.
int SkipBlanks(File& file, const std::source_location& site) {
  int c = file.Peek(site);
  while (c == kBlank) {
    file.ReadByte(site);
    c = file.Peek(site);
  }
  return c;
}

// After a carriage return that ended a field, a directly following line feed
// belongs to the same line end.
void ConsumeLineEnd(File& file, const std::source_location& site) {
  if (file.Peek(site) == kLineFeed) file.ReadByte(site);
}

// What may follow a closing quote or the blank that ended a number: blanks,
// then one comma or one line end; anything else begins the next field.
void ConsumeSeparatorAfterBlanks(File& file, const std::source_location& site) {
  int c = SkipBlanks(file, site);
  if (c == kComma) {
    file.ReadByte(site);
  } else if (c == kReturn) {
    file.ReadByte(site);
    ConsumeLineEnd(file, site);
  }
}

std::string ReadQuoted(File& file, const std::source_location& site) {
  file.ReadByte(site);  // the opening quote
  std::string text;
  for (int c = file.Peek(site); c != kEnd; c = file.Peek(site)) {
    file.ReadByte(site);
    if (c == kQuote) {
      ConsumeSeparatorAfterBlanks(file, site);
      break;
    }
    if (c != kNul) text.push_back(static_cast<char>(c));
  }
  return text;
}

// Collects up to a comma, a carriage return (or, for numbers, a blank) and
// consumes what ended the field. A line feed never ends a field, and a
// carriage return right after one is taken as part of that break.
std::string CollectUnquoted(File& file, bool number, const std::source_location& site) {
  std::string raw;
  bool after_line_feed = false;
  for (int c = file.Peek(site); c != kEnd; c = file.Peek(site)) {
    if (c == kComma) {
      file.ReadByte(site);
      break;
    }
    if (c == kReturn && !after_line_feed) {
      file.ReadByte(site);
      ConsumeLineEnd(file, site);
      break;
    }
    if (number && c == kBlank) {
      file.ReadByte(site);
      ConsumeSeparatorAfterBlanks(file, site);
      break;
    }
    file.ReadByte(site);
    if (c == kNul) continue;
    after_line_feed = c == kLineFeed;
    if (c == kReturn) continue;  // the one after a line feed is skipped
    if (c == kLineFeed && !number) continue;
    raw.push_back(static_cast<char>(c));
  }
  return raw;
}

void RequireField(File& file, const std::source_location& site) {
  if (SkipBlanks(file, site) == kEnd) RaiseFatal(ErrorCode::kInputPastEnd, site);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ReadTextField(File& file, std::source_location site) {
  RequireField(file, site);
  if (file.Peek(site) == kQuote) return ReadQuoted(file, site);
  std::string raw = CollectUnquoted(file, /*number=*/false, site);
  std::size_t first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return std::string(TrimRight(std::string_view(raw).substr(first)));
}

Number ReadNumberField(File& file, std::source_location site) {
  RequireField(file, site);
  return NumberFromText(CollectUnquoted(file, /*number=*/true, site), site);
}

Number NumberFromText(std::string_view raw, std::source_location site) {
  std::size_t i = raw.find_first_not_of(" \t\n");
  if (i == std::string_view::npos) return 0;

  // The longest prefix of the number form, with D as an exponent mark
  // rewritten to E so that the C library converts it (correctly rounded).
  std::string form;
  if (raw[i] == '+' || raw[i] == '-') form.push_back(raw[i++]);
  bool digits = false, point = false;
  for (; i < raw.size(); ++i) {
    if (IsDigit(raw[i])) {
      digits = true;
    } else if (raw[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    form.push_back(raw[i]);
  }
  if (!digits) return 0;
  if (i < raw.size() && (raw[i] == 'E' || raw[i] == 'e' || raw[i] == 'D' || raw[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "E";
    if (j < raw.size() && (raw[j] == '+' || raw[j] == '-')) exponent.push_back(raw[j++]);
    std::size_t exponent_digits = j;
    while (j < raw.size() && IsDigit(raw[j])) exponent.push_back(raw[j++]);
    if (j > exponent_digits) form += exponent;
  }

  // Beyond the double range the value is the fatal "Overflow"; a value
  // beyond the single range cannot be held either, so it is the same error.
  float value = std::strtof(form.c_str(), nullptr);
  if (std::isinf(value)) RaiseFatal(ErrorCode::kOverflow, site);
  return value;
}

}  // namespace klampakt
