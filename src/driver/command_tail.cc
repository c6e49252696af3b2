/*
 * Turns the program's arguments into a DOS-style command tail and picks the run mode from its
 * text. ReadCommandTail upper-cases what TypedTail cuts out, and the result is a copy, while
 * TypedTail's view lives only as long as its input.
 */
#include "src/driver/command_tail.h"

#include "platform/dos/ascii.h"
#include "src/runtime/number.h"

namespace klampakt {

std::string JoinArguments(int argc, const char* const* argv) {
  std::string raw;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += ' ';
    raw += argv[i];
  }
  return raw;
}

std::string_view TypedTail(std::string_view raw) {
  std::size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  raw.remove_prefix(start);
  // The explicit length 2 keeps the NUL in the search set, which a plain C string would end at.
  return raw.substr(0, raw.find_first_of(std::string_view("\r\0", 2)));
}

std::string ReadCommandTail(std::string_view raw) { return dos::UpperAscii(TypedTail(raw)); }

Mode ChooseMode(std::string_view tail) {
  std::string_view trimmed = TrimRight(tail);
  if (trimmed.ends_with("*.*")) {
    return {Mode::kDirectory, std::string(trimmed.substr(0, trimmed.size() - 3))};
  }
  if (tail.empty()) return {Mode::kPathPrompt, {}};
  return {Mode::kSingleArchive, std::string(tail)};
}

}  // namespace klampakt
