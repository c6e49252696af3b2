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

std::string ReadCommandTail(std::string_view raw) {
  std::string tail;
  std::size_t i = raw.find_first_not_of(' ');
  for (; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r' || c == '\0') break;
    tail += dos::UpperAscii(c);
  }
  return tail;
}

Mode ChooseMode(std::string_view tail) {
  std::string_view trimmed = TrimRight(tail);
  if (trimmed.ends_with("*.*")) {
    return {Mode::kDirectory, std::string(trimmed.substr(0, trimmed.size() - 3))};
  }
  if (tail.empty()) return {Mode::kPathPrompt, {}};
  return {Mode::kSingleArchive, std::string(tail)};
}

}  // namespace klampakt
