/*
 * Splits one typed line into words and redirections. ParseCommandLine copies ordinary characters
 * to a side string, takes each redirection and its target out on the way, and hands what is left
 * to SplitWords. FirstWord stops at the same boundaries but returns a view into the caller's text,
 * valid only while that text lives. Quotes have no meaning, so neither a word nor a target can
 * hold a blank.
 */
#include "platform/command/command_line.h"

#include "platform/dos/ascii.h"

namespace command {
namespace {

bool IsRedirect(char c) { return c == '>' || c == '<'; }

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

bool ParseCommandLine(std::string_view text, CommandLine* out, std::string* err) {
  *out = CommandLine();
  std::string rest;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsRedirect(text[i])) {
      rest += text[i++];
      continue;
    }
    Redirection r;
    if (text[i] == '<') {
      r.kind = Redirection::Kind::kInput;
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '>') {
      r.kind = Redirection::Kind::kAppend;
      i += 2;
    } else {
      r.kind = Redirection::Kind::kOutput;
      ++i;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i]) && !IsRedirect(text[i])) ++i;
    // Reached by a sign at the end of the line or right before another sign: ">>>x" reads as ">>"
    // with no name. Redirections cut before it stay in `out`.
    if (i == start) {
      *err = "Syntax error";
      return false;
    }
    r.target = std::string(text.substr(start, i - start));
    out->redirections.push_back(std::move(r));
    // Keeps the words on either side apart, as DOS does for "dir>x foo".
    rest += ' ';
  }
  out->words = SplitWords(rest);
  return true;
}

std::string_view FirstWord(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::size_t start = i;
  while (i < text.size() && !IsBlank(text[i]) && !IsRedirect(text[i])) ++i;
  return text.substr(start, i - start);
}

bool IsNullDevice(std::string_view name) {
  // For "C:\TMP\nul.txt" `last` is "nul.txt", and the cut at its first dot leaves "nul".
  std::size_t slash = name.find_last_of("\\/:");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return dos::UpperAscii(last.substr(0, last.find('.'))) == "NUL";
}

}  // namespace command
