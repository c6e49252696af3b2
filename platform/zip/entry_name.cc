/*
 * Checks an entry name and splits it at "/" into parts, in two passes. The first looks for ".."
 * between either kind of slash; the second splits at "/" alone, so "a\b" stays one part while
 * "a\..\b" is refused. After a refusal, parts may hold those already split off.
 */
#include "platform/zip/entry_name.h"

namespace archive {

bool SplitEntryName(std::string_view name, std::vector<std::string>* parts, std::string* why) {
  parts->clear();
  if (name.empty()) return *why = "empty name", false;
  if (name.find('\0') != std::string_view::npos) return *why = "name holds a NUL", false;
  if (name[0] == '/' || name[0] == '\\') return *why = "absolute name", false;
  if (name.size() >= 2 && name[1] == ':') return *why = "name with a drive letter", false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    std::string_view part = name.substr(start, i - start);
    if (part == "..") return *why = "name climbs out with \"..\"", false;
    start = i + 1;
  }
  start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') continue;
    std::string_view part = name.substr(start, i - start);
    // For "dir/" the last part is empty and skipped; "a//" fails at its second slash.
    bool trailing = i == name.size() && !parts->empty() && part.empty() && name.back() == '/';
    if (!trailing) {
      if (part.empty() || part == ".") return *why = "name with an empty or \".\" part", false;
      parts->emplace_back(part);
    }
    start = i + 1;
  }
  return true;
}

}  // namespace archive
