/*
 * Reads a FOR line and supplies what its loop needs. ParseFor takes the line apart from left to
 * right, with Keyword moving a shared position past each fixed word. ExpandSet then turns the set
 * into the final items, and Substitute puts one item at a time into the command text, which stays
 * unparsed here.
 */
#include "platform/command/for_command.h"

#include "platform/command/command_line.h"
#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"

namespace command {
namespace {

// Reads the keyword `word` (any letter case) at `*pos` after optional
// blanks; it must end at a blank, or at `also_ends` when that is given.
bool Keyword(std::string_view text, std::size_t* pos, std::string_view word, char also_ends) {
  std::size_t i = *pos;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (dos::UpperAscii(text.substr(i, word.size())) != word) return false;
  i += word.size();
  // Without this test "FORMAT" would pass as FOR. `also_ends` admits "IN(" with no blank between;
  // it is left unread for the caller.
  if (i < text.size() && !IsBlank(text[i]) && text[i] != also_ends) return false;
  *pos = i;
  return true;
}

bool Parse(std::string_view text, ForCommand* out) {
  std::size_t i = 0;
  if (!Keyword(text, &i, "FOR", '%')) return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Needs a character after "%" to serve as the variable. In "%%a" that is the second "%", and the
  // "a" behind it then fails the next test.
  if (i + 1 >= text.size() || text[i] != '%' || IsBlank(text[i + 1])) return false;
  out->variable = text[i + 1];
  i += 2;
  if (i < text.size() && !IsBlank(text[i])) return false;
  if (!Keyword(text, &i, "IN", '(')) return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != '(') return false;
  // The first ")" closes the set, so no item can contain one.
  std::size_t close = text.find(')', i);
  if (close == std::string_view::npos) return false;
  out->set = SplitWords(text.substr(i + 1, close - i - 1));
  i = close + 1;
  if (!Keyword(text, &i, "DO", '\0')) return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  out->command = std::string(text.substr(i));
  return !out->command.empty();
}

}  // namespace

bool ParseFor(std::string_view text, ForCommand* out, std::string* err) {
  *out = ForCommand();
  if (Parse(text, out)) return true;
  *err = "Syntax error";
  return false;
}

std::vector<std::string> ExpandSet(const std::vector<std::string>& set) {
  std::vector<std::string> items;
  for (const std::string& item : set) {
    if (!HasWildcard(item)) {
      items.push_back(item);
      continue;
    }
    // For "SUB\*.TXT" the folder kept is "SUB\", so a match A.TXT becomes "SUB\A.TXT" and still
    // resolves from the current folder.
    std::size_t cut = item.find_last_of("\\/:");
    std::string folder = cut == std::string::npos ? std::string() : item.substr(0, cut + 1);
    std::string host_dir;
    std::vector<dos::Entry> matches;
    // A folder that does not exist matches nothing, as in DOS.
    if (!dos::FindMatches(item, false, &host_dir, &matches).ok()) continue;
    for (const dos::Entry& entry : matches) {
      if (!entry.directory) items.push_back(folder + entry.short_name);
    }
  }
  return items;
}

std::string Substitute(std::string_view command, char variable, std::string_view item) {
  std::string result;
  for (std::size_t i = 0; i < command.size(); ++i) {
    // Letter case must match. The scan goes on after the variable in `command`, so a "%v" inside
    // an inserted item is not replaced again; a "%" at the very end is copied as it is.
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == variable) {
      result += item;
      ++i;
    } else {
      result += command[i];
    }
  }
  return result;
}

}  // namespace command
