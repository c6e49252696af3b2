/*
 * Builds a DIR listing as one string and writes it in a single call. RunDir has DirTarget turn the
 * argument into a heading folder and a full pattern, finds the matches, adds a line for each
 * through ListedLine and DirEntryLine, then the totals. Lines are made of fixed columns, so fields
 * are padded before the next is appended. An argument that DirTarget refuses gets the bare
 * message; an accepted one without matches gets the heading first.
 */
#include "platform/command/dir_command.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/command/command_line.h"

namespace command {
namespace {

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// What DIR lists: the folder shown in its heading and the pattern matched
// in it. A folder named alone lists all of it; a name without an
// extension matches every extension.
bool DirTarget(const std::string& arg, std::string* folder, std::string* pattern) {
  dos::DosName name;
  if (!dos::Canonicalize(arg.empty() ? "*.*" : arg, dos::Wildcards::kAllow, &name).ok()) {
    return false;
  }
  std::string canonical = name.canonical;
  std::string last = name.parts.empty() ? std::string() : name.parts.back();
  dos::Resolved where;
  // No parts means the root, taken as a folder without a lookup. The order of the tests also keeps
  // a name with a wildcard from being resolved as a folder.
  bool is_folder = name.parts.empty() ||
                   (!HasWildcard(last) && dos::Resolve(name, &where).ok() && where.directory);
  if (is_folder) {
    *folder = canonical;
    *pattern = canonical + (canonical.back() == '\\' ? "*.*" : "\\*.*");
    return true;
  }
  // In "C:\A.TXT" the cut is 2, and three characters are kept so that the folder is "C:\" and not
  // "C:". In "C:\SUB\A.TXT" it is 6, which gives "C:\SUB".
  std::size_t cut = canonical.rfind('\\');
  *folder = canonical.substr(0, cut == 2 ? 3 : cut);
  *pattern = last.find('.') == std::string::npos ? canonical + ".*" : canonical;
  return true;
}

std::string FreeBytes(const std::string& host_dir) {
  struct statvfs fs;
  if (statvfs(host_dir.c_str(), &fs) != 0) return "0";
  // f_bavail counts blocks of f_frsize bytes open to ordinary users; the cast keeps the product in
  // 64 bits even where the fields are narrower.
  return GroupedNumber(static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize);
}

}  // namespace

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: "1234567" gets one
    // before i = 1 and i = 4. The test on i keeps "123456" from beginning with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string DirEntryLine(const dos::Entry& entry) {
  const std::string& name = entry.short_name;
  // "." and ".." have no extension; their dots are the name.
  std::size_t dot = (name == "." || name == "..") ? std::string::npos : name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string size =
      entry.directory ? Padded("<DIR>", 13) : RightAligned(GroupedNumber(entry.size), 13);

  std::time_t t = static_cast<std::time_t>(entry.mtime);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Hours 0 and 12 both show as 12, told apart by the letter: 0 is "12a", 12 is "12p", 13 is "
  // 1p".
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char when[32];
  std::snprintf(when, sizeof when, "%02d-%02d-%02d  %2d:%02d%c", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year % 100, hour, tm.tm_min, tm.tm_hour < 12 ? 'a' : 'p');
  return Padded(base, 8) + ' ' + Padded(ext, 3) + ' ' + size + ' ' + when;
}

std::string ListedLine(const dos::Entry& entry, bool with_host_name) {
  std::string line = DirEntryLine(entry);
  if (!with_host_name || entry.host_name == entry.short_name) return line;
  // A name is shown, never obeyed: control bytes could move the cursor.
  line += ' ';
  for (char c : entry.host_name) {
    // Where char is signed, bytes from 128 up would compare as negative, below 32, and every UTF-8
    // letter outside ASCII would turn into "?".
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 32 || byte == 127 ? '?' : c;
  }
  return line;
}

int RunDir(const std::vector<std::string>& args, const Streams& streams) {
  if (args.size() > 1) {
    WriteLine(streams.err, "Too many parameters - " + args[1]);
    return 1;
  }
  std::string folder, pattern;
  if (!DirTarget(args.empty() ? std::string() : args[0], &folder, &pattern)) {
    WriteLine(streams.out, "File not found");
    return 1;
  }
  std::string listing =
      "\r\n Volume in drive C has no label\r\n"
      " Volume Serial Number is 0000-0000\r\n"
      " Directory of " +
      folder + "\r\n\r\n";
  std::string host_dir;
  std::vector<dos::Entry> matches;
  if (!dos::FindMatches(pattern, true, &host_dir, &matches).ok() || matches.empty()) {
    WriteText(streams.out, listing + "File not found\r\n");
    return 1;
  }
  // Only a reader at a terminal gets the Linux names: a listing in a file is
  // read back by columns and stays as DOS wrote it.
  const bool to_terminal = isatty(streams.out) == 1;
  std::uint64_t bytes = 0;
  for (const dos::Entry& entry : matches) {
    listing += ListedLine(entry, to_terminal) + "\r\n";
    // Folders add nothing to the byte total, yet they are counted in the "file(s)" number below.
    if (!entry.directory) bytes += entry.size;
  }
  listing += RightAligned(std::to_string(matches.size()), 9) + " file(s)" +
             RightAligned(GroupedNumber(bytes), 15) + " bytes\r\n";
  listing += RightAligned(FreeBytes(host_dir), 32) + " bytes free\r\n";
  WriteText(streams.out, listing);
  return 0;
}

}  // namespace command
