/*
 * Turns the raw directory listing into names: the caller reads a line, then derives its name.
 */
#include "src/list/listing_names.h"

#include "src/runtime/number.h"

namespace klampakt {

std::string ReadWholeLine(File& file, std::source_location site) {
  std::string line;
  bool after_line_feed = false;
  for (int c = file.Peek(site); c != -1; c = file.Peek(site)) {
    file.ReadByte(site);
    // Skipped before the flag changes, so a NUL between a line feed and a carriage return does not
    // part them.
    if (c == 0) continue;
    if (c == '\r' && !after_line_feed) {
      if (file.Peek(site) == '\n') file.ReadByte(site);
      break;
    }
    after_line_feed = c == '\n';
    line.push_back(static_cast<char>(c));
  }
  return line;
}

std::optional<std::string> NameFromListingLine(std::string_view line) {
  std::string_view cut = line.substr(0, 12);
  if (cut.empty() || cut.front() == ' ' || cut.front() == '.') return std::nullopt;
  std::string name(TrimRight(cut.substr(0, 8)));
  name += '.';
  // A cut under 3 characters is repeated whole: "AB" gives "AB.AB".
  name += cut.substr(cut.size() < 3 ? 0 : cut.size() - 3);
  return name;
}

}  // namespace klampakt
