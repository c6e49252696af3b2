/*
 * Translates DOS names to host paths and back by listing host directories and comparing the short
 * names given to their entries. Nothing is cached: a step that needs short names lists the
 * directory again, and sorting gives the same order for the same set of names. Going down,
 * canonical parts are resolved one at a time from "/", and the last part may be missing or a
 * pattern. Going up, each host part is replaced by its short name. Failures travel as a Status, or
 * as an empty string or false in the helpers.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_dirs.h"
#include "platform/dos/short_names.h"

namespace dos {

namespace {

Status ListSortedNames(const std::string& dir, std::vector<std::string>* names) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return FromErrno(errno, dir);
  names->clear();
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // the two apart.
  errno = 0;
  while (dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names->emplace_back(n);
  }
  if (errno != 0) return FromErrno(errno, dir);
  // Short names depend on which entries come earlier, so readdir's arbitrary order must not show.
  // ShortPathParts also relies on this order for its binary search.
  std::sort(names->begin(), names->end());
  return Status::Ok();
}

bool Exists(const std::string& path, struct stat* st) { return stat(path.c_str(), st) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return Exists(path, &st) && S_ISDIR(st.st_mode);
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Follows symbolic links first, so a link shows its target's size and type. If both calls fail,
// the entry keeps its names and the default attributes.
Entry EntryOf(const std::string& path, std::string host_name, std::string short_name) {
  Entry e;
  e.host_name = std::move(host_name);
  e.short_name = std::move(short_name);
  struct stat st;
  // A dangling symbolic link is still an entry of its directory.
  if (stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0) {
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.mtime = st.st_mtime;
    e.directory = S_ISDIR(st.st_mode);
    e.read_only = (st.st_mode & S_IWUSR) == 0;
  }
  return e;
}

// Walks `parts` from the root; every one must be an existing directory.
Status ResolveDirectory(const std::vector<std::string>& parts, std::size_t count,
                        std::string* dir) {
  *dir = "/";
  for (std::size_t i = 0; i < count; ++i) {
    // A wildcard must not reach the lookup, which would accept a host directory literally named
    // "*".
    std::string host = HasWildcard(parts[i]) ? "" : LookUpPart(*dir, parts[i]);
    // An empty lookup stays empty: joined to "/home" it would give "/home/", an existing
    // directory, and the missing part would pass.
    std::string next = host.empty() ? "" : JoinHostPath(*dir, host);
    if (next.empty() || !IsDirectory(next)) {
      return Status::Error(Condition::kPathNotFound, "path not found: " + parts[i]);
    }
    *dir = std::move(next);
  }
  return Status::Ok();
}

}  // namespace

// `dir` must not be empty, since back() is called on it. "/" and "etc" give "/etc"; "/home" and
// "me" give "/home/me".
std::string JoinHostPath(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Returns the host name for a canonical part, or "" if there is none. The exact name costs one
// stat; otherwise "README" finds a host "readme" through its short name.
std::string LookUpPart(const std::string& dir, const std::string& part) {
  struct stat st;
  if (Exists(JoinHostPath(dir, part), &st)) return part;
  std::vector<std::string> names;
  if (!ListSortedNames(dir, &names).ok()) {
    // An unlistable directory can still be passed through by a known name.
    std::string lower = part;
    for (char& c : lower) c = LowerAscii(c);
    return Exists(JoinHostPath(dir, lower), &st) ? lower : "";
  }
  std::vector<std::string> shorts = AssignShortNames(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (shorts[i] == part) return names[i];
  }
  return "";
}

// Returns false, with `out` empty, only for a path that isn't absolute. A part that can't be
// listed or found is just upper-cased.
bool ShortPathParts(std::string_view host_path, std::vector<std::string>* out) {
  std::vector<std::string>& parts = *out;
  parts.clear();
  if (host_path.empty() || host_path[0] != '/') return false;
  std::string dir = "/";
  std::string_view rest = host_path;
  while (!rest.empty()) {
    std::size_t end = rest.find('/');
    std::string host(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Doubled slashes give empty parts: "/home//me" yields two parts, not three.
    if (host.empty()) continue;
    std::vector<std::string> names;
    std::string short_name;
    if (ListSortedNames(dir, &names).ok()) {
      auto it = std::lower_bound(names.begin(), names.end(), host);
      if (it != names.end() && *it == host)
        short_name = AssignShortNames(names)[static_cast<std::size_t>(it - names.begin())];
    }
    if (short_name.empty()) {
      for (char c : host) short_name += UpperAscii(c);
    }
    parts.push_back(std::move(short_name));
    // Descends by the host name; the short name need not exist on the host.
    dir = JoinHostPath(dir, host);
  }
  return true;
}

bool CurrentDirectoryParts(std::vector<std::string>* out) {
  std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), free);
  if (!cwd) {
    out->clear();
    return false;
  }
  return ShortPathParts(cwd.get(), out);
}

Status ReadDirectory(const std::string& host_dir, bool with_dots, std::vector<Entry>* out) {
  std::vector<std::string> names;
  Status s = ListSortedNames(host_dir, &names);
  if (!s.ok()) return s;
  std::vector<std::string> shorts = AssignShortNames(names);
  out->clear();
  if (with_dots && host_dir != "/") {
    out->push_back(EntryOf(host_dir, ".", "."));
    out->push_back(EntryOf(JoinHostPath(host_dir, ".."), "..", ".."));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string path = JoinHostPath(host_dir, names[i]);
    // `path` is built first because the name is moved away here.
    out->push_back(EntryOf(path, std::move(names[i]), std::move(shorts[i])));
  }
  return Status::Ok();
}

Status Resolve(const DosName& name, Resolved* out) {
  *out = Resolved();
  // The root has no last part, and size() - 1 below would wrap around.
  if (name.parts.empty()) {
    out->host_path = out->host_parent = "/";
    out->exists = out->directory = true;
    return Status::Ok();
  }
  Status s = ResolveDirectory(name.parts, name.parts.size() - 1, &out->host_parent);
  if (!s.ok()) return s;
  std::string host = LookUpPart(out->host_parent, name.parts.back());
  out->exists = !host.empty();
  // A missing file keeps the caller's letter case, so creating "New.txt" doesn't produce
  // "NEW.TXT".
  out->host_path = JoinHostPath(out->host_parent, out->exists ? host : name.last_as_written);
  out->directory = out->exists && IsDirectory(out->host_path);
  return Status::Ok();
}

Status ResolveName(std::string_view name, Wildcards wildcards, Resolved* out) {
  DosName dos_name;
  Status s = Canonicalize(name, wildcards, &dos_name);
  if (s.ok()) s = Resolve(dos_name, out);
  return s;
}

Status FindMatches(std::string_view pattern, bool with_dots, std::string* host_dir,
                   std::vector<Entry>* matches) {
  DosName name;
  Status s = Canonicalize(pattern, Wildcards::kAllow, &name);
  if (s.ok() && name.parts.empty()) {
    s = Status::Error(Condition::kFileNotFound, "no file name in " + std::string(pattern));
  }
  if (s.ok()) s = ResolveDirectory(name.parts, name.parts.size() - 1, host_dir);
  std::vector<Entry> entries;
  if (s.ok()) s = ReadDirectory(*host_dir, with_dots, &entries);
  if (!s.ok()) return s;
  const std::string& last = name.parts.back();
  matches->clear();
  for (Entry& e : entries) {
    // A pattern with wildcards is judged by short names alone; a plain name may also equal the
    // host name.
    if (MatchWildcard(last, e.short_name) || (!HasWildcard(last) && e.host_name == last)) {
      matches->push_back(std::move(e));
    }
  }
  return Status::Ok();
}

}  // namespace dos
