#include "src/driver/hints.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/console/session.h"
#include "platform/dos/dos.h"
#include "src/driver/command_tail.h"
#include "src/runtime/number.h"

namespace klampakt {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t npos = std::string_view::npos;

HintSite g_site = HintSite::kNone;
std::optional<std::string> g_answer;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != npos; }

// The text up to and including its last separator; "" when it has none.
std::string_view FolderPart(std::string_view text) {
  std::size_t cut = text.find_last_of("/\\");
  return cut == npos ? std::string_view() : text.substr(0, cut + 1);
}

std::string_view LastPart(std::string_view text) {
  std::size_t cut = text.find_last_of("/\\");
  return cut == npos ? text : text.substr(cut + 1);
}

// A drive letter or a backslash makes a DOS name; anything else is taken
// as a Linux path first.
bool DosStyle(std::string_view text) {
  return text.find('\\') != npos || (text.size() >= 2 && text[1] == ':');
}

std::string Absolute(const fs::path& path) {
  std::error_code ec;
  std::string text = fs::absolute(path, ec).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

struct Place {
  std::string host_path;
  bool directory = false;
};

// What `text` names on the host, as a Linux path or else by the DOS rules.
std::optional<Place> Find(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (!DosStyle(text)) {
    std::error_code ec;
    const fs::path path{std::string(text)};
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status)) return Place{Absolute(path), fs::is_directory(status)};
  }
  dos::Resolved where;
  if (dos::ResolveName(text, dos::Wildcards::kRefuse, &where).ok() && where.exists) {
    return Place{where.host_path, where.directory};
  }
  return std::nullopt;
}

// True when the program, given `text`, lands on the host entry `host_path`.
bool DosReaches(std::string_view text, const std::string& host_path) {
  dos::Resolved where;
  std::error_code ec;
  return dos::ResolveName(text, dos::Wildcards::kRefuse, &where).ok() && where.exists &&
         fs::equivalent(where.host_path, host_path, ec);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The DOS name of a host folder with a final "\".
std::string DosFolder(const std::string& host_dir) {
  std::string folder = dos::ShortPathOf(host_dir);
  if (!folder.ends_with('\\')) folder += '\\';
  return folder;
}

// What to type for a directory run over `host_dir`, which the user called
// `typed`: their own text when the program reaches the folder by it, else
// the folder's DOS name, aliases and all.
std::string FolderRunText(std::string_view typed, const std::string& host_dir) {
  if (!typed.empty() && DosReaches(typed, host_dir)) {
    std::string text(typed);
    if (!IsSeparator(text.back())) text += DosStyle(text) ? '\\' : '/';
    return text + "*.*";
  }
  return DosFolder(host_dir) + "*.*";
}

// How the program names the host entry `host_path` that the user called
// `typed`: the user's folder part when it reaches the folder, then the
// entry's alias; else the whole DOS name.
std::string AliasText(std::string_view typed, const std::string& host_path) {
  const std::string dos_name = dos::ShortPathOf(host_path);
  const std::string alias = dos_name.substr(dos_name.rfind('\\') + 1);
  const std::string_view folder = FolderPart(typed);
  if (folder.empty()) return alias;  // the current folder, always reached
  if (DosReaches(folder, fs::path(host_path).parent_path().string())) {
    return std::string(folder) + alias;
  }
  return dos_name;
}

bool LongerThan83(std::string_view part) {
  std::size_t dot = part.find('.');
  std::size_t base = dot == npos ? part.size() : dot;
  std::size_t ext = dot == npos ? 0 : part.size() - dot - 1;
  return base > 8 || ext > 3;
}

// Why a name the user typed is not one the program takes.
std::string AliasReason(std::string_view typed) {
  if (typed.find(' ') != npos) return "a name with a blank goes by its alias here: ";
  for (std::string_view rest = typed; !rest.empty();) {
    std::size_t end = rest.find_first_of("/\\");
    if (LongerThan83(rest.substr(0, end))) return "names longer than 8.3 go by their alias here: ";
    rest.remove_prefix(end == npos ? rest.size() : end + 1);
  }
  return "names that are not 8.3 go by their alias here: ";
}

bool IsFolder(const fs::path& host_path, std::string_view as_dos) {
  std::error_code ec;
  dos::Resolved where;
  return fs::is_directory(host_path, ec) ||
         (dos::ResolveName(as_dos, dos::Wildcards::kRefuse, &where).ok() && where.directory);
}

// What to say of the first folder on the way to `folder_text` that is there
// neither as a Linux path nor by the DOS rules, named as the user named the
// rest: that it does not exist, or that it is a file.
std::optional<std::string> MissingFolderHint(std::string_view folder_text) {
  if (folder_text.empty()) return std::nullopt;
  const auto missing = [](const std::string& name, bool is_file) {
    return is_file ? name + " is a file, not a folder" : "there is no folder " + name;
  };
  if (!DosStyle(folder_text)) {
    fs::path prefix;
    for (const fs::path& part : fs::path(Absolute(std::string(folder_text)))) {
      prefix /= part;
      if (part.empty() || part == "/") continue;
      if (!IsFolder(prefix, prefix.string())) {
        std::error_code ec;
        return missing(prefix.string(), fs::exists(prefix, ec));
      }
    }
    return std::nullopt;
  }
  dos::DosName name;
  if (!dos::Canonicalize(folder_text, dos::Wildcards::kRefuse, &name).ok()) return std::nullopt;
  std::string prefix = "C:";
  for (const std::string& part : name.parts) {
    prefix += "\\" + part;
    if (!IsFolder(fs::path(), prefix)) {
      dos::Resolved where;
      return missing(
          prefix, dos::ResolveName(prefix, dos::Wildcards::kRefuse, &where).ok() && where.exists);
    }
  }
  return std::nullopt;
}

bool HoldsArchives(const std::string& host_dir) {
  std::string dir;
  std::vector<dos::Entry> matches;
  return dos::FindMatches(DosFolder(host_dir) + "*.ZIP", false, &dir, &matches).ok() &&
         !matches.empty();
}

std::optional<std::string> NamedArchiveHint(std::string_view text, ErrorCode code) {
  const std::optional<Place> place = Find(text);
  if (place && place->directory) {
    return place->host_path + " is a folder; to rezip its archives: klampakt " +
           Quoted(FolderRunText(text, place->host_path));
  }
  if (code != ErrorCode::kBadFileName && code != ErrorCode::kPathNotFound) return std::nullopt;
  if (code == ErrorCode::kBadFileName && HasWildcard(LastPart(text))) {
    const std::string_view folder = FolderPart(text);
    std::string run = "./*.*";
    if (!folder.empty()) {
      const std::optional<Place> dir = Find(folder);
      run = dir && dir->directory ? FolderRunText(folder, dir->host_path)
                                  : std::string(folder) + "*.*";
    }
    return "a folder run ends with *.* (" + Quoted(run) + "); it takes every .ZIP there";
  }
  if (code == ErrorCode::kBadFileName && place) {
    return AliasReason(text) + AliasText(text, place->host_path);
  }
  return MissingFolderHint(FolderPart(text));
}

std::optional<std::string> FolderHint(std::string_view text) {
  if (text.empty()) {
    if (HoldsArchives("/")) return std::nullopt;
    return "the root folder C:\\ holds no .ZIP archive (no folder given means the root); "
           "for the current folder: klampakt './*.*'";
  }
  const std::optional<Place> place = Find(text);
  if (place && place->directory) {
    if (!DosReaches(text, place->host_path)) {
      return AliasReason(text) + "klampakt " + Quoted(FolderRunText(text, place->host_path));
    }
    if (HoldsArchives(place->host_path)) return std::nullopt;
    return std::string(text) + " holds no .ZIP archive (subfolders are not entered)";
  }
  if (HasWildcard(LastPart(text))) {
    // The prompt's answer "/x/*.zip": a folder is named alone.
    const std::string_view folder = FolderPart(text);
    const std::optional<Place> dir = Find(folder);
    if (HasWildcard(folder) || !dir || !dir->directory) return std::nullopt;
    return "a folder is named without a wildcard (" + std::string(folder) +
           "); every .ZIP there is taken";
  }
  return MissingFolderHint(text);
}

bool NamesAFile(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

bool NamesAnEntry(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::exists(fs::path(name), ec);
}

// Several arguments make one tail that names nothing: an unquoted wildcard
// the shell turned into names, or several archives named. Sure only when
// every one is a file of one folder.
std::optional<std::string> SeveralNamesHint(const std::vector<std::string>& names) {
  const std::string_view folder = FolderPart(names.front());
  for (const std::string& name : names) {
    if (FolderPart(name) != folder || !NamesAFile(name)) return std::nullopt;
  }
  std::string run = "./*.*";
  if (!folder.empty()) {
    const std::optional<Place> dir = Find(folder);
    if (!dir || !dir->directory) return std::nullopt;
    run = FolderRunText(folder, dir->host_path);
  }
  return "one archive or one folder per run, not " + std::to_string(names.size()) +
         " names: klampakt " + Quoted(run) + " takes every .ZIP there (quoted, so that the " +
         "shell leaves *.* alone)";
}

// A name with control characters in it cannot be shown as something to
// type, and must not reach the terminal as it stands.
std::optional<std::string> Showable(std::optional<std::string> hint) {
  if (hint && std::any_of(hint->begin(), hint->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
      })) {
    hint.reset();
  }
  return hint;
}

}  // namespace

void MarkHintSite(HintSite site, std::optional<std::string> answer) {
  g_site = site;
  g_answer = std::move(answer);
}

std::optional<std::string> HintFor(HintSite site, std::string_view typed, ErrorCode code) {
  const std::string_view text = TrimRight(typed);
  std::optional<std::string> hint;
  switch (site) {
    case HintSite::kNone: break;
    case HintSite::kNamedArchive:
      if (!text.empty()) hint = NamedArchiveHint(text, code);
      break;
    case HintSite::kFolderWithoutArchive:
      if (code == ErrorCode::kFileNotFound) hint = FolderHint(text);
      break;
  }
  return Showable(std::move(hint));
}

void NoteHint(int argc, const char* const* argv, ErrorCode code) {
  if (g_site == HintSite::kNone) return;
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  std::optional<std::string> hint;
  if (arguments.size() > 1 && std::any_of(arguments.begin(), arguments.end(), NamesAnEntry)) {
    // Names of files or folders among several arguments: what the tail
    // says of them joined would be wrong.
    hint = Showable(SeveralNamesHint(arguments));
  } else {
    const std::string raw_tail = JoinArguments(argc, argv);
    const std::string typed = g_answer ? *g_answer : ChooseMode(TypedTail(raw_tail)).text;
    hint = HintFor(g_site, typed, code);
  }
  if (hint) {
    console::NoteOnStandardError(*hint);
  }
}

}  // namespace klampakt
