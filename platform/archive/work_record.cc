#include "platform/archive/work_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/archive/entry_name.h"
#include "platform/archive/extract.h"

namespace archive {
namespace {

constexpr char kRecordFile[] = "extracted";
// A record is a line per file; more than this is no record of ours.
constexpr std::uint64_t kMaxRecordBytes = std::uint64_t{1} << 30;

// Names may hold any byte but NUL: blanks, controls and '%' go as %XX, so
// that a line splits at blanks and ends at the newline.
std::string Escaped(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c <= ' ' || c == 127 || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescaped(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    unsigned v = 0;
    if (text.size() - i < 3) return false;
    auto r = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
    if (r.ptr != text.data() + i + 3) return false;
    *out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

std::string Hex(std::uint32_t v) {
  char hex[9];
  auto r = std::to_chars(hex, hex + sizeof hex, v, 16);
  return std::string(hex, r.ptr);
}

template <typename T>
bool Number(std::string_view text, T* v, int base = 10) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), *v, base);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at <= line.size();) {
    std::size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// A name that stays below the folder and outside the record's own folder,
// as pkunzip would have written it.
bool SafeName(std::string_view text, std::string* name) {
  std::vector<std::string> parts;
  std::string why;
  return Unescaped(text, name) && !name->empty() && name->back() != '/' &&
         SplitEntryName(*name, &parts, &why) && parts[0] != kRecordFolder;
}

// The regular file `leaf` of the folder open as `dir`, not through a link.
File OpenFileIn(int dir, const std::string& leaf, struct stat* st) {
  File file(::openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open() || ::fstat(file.fd(), st) != 0 || !S_ISREG(st->st_mode)) return File();
  return file;
}

std::string Leaf(const std::string& name) { return name.substr(name.rfind('/') + 1); }
std::string Parent(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Deletes `name` when it is a regular file still holding `size` bytes of
// CRC-32 `crc`. Read again even when pkzip has just taken it: it may have
// been changed since, and then it is a user's.
void DeleteIfUnchanged(int root, const RecordedFile& f) {
  int dir = OpenBelow(root, Parent(f.name));
  if (dir < 0) return;
  std::string leaf = Leaf(f.name);
  struct stat st;
  std::uint32_t crc = 0;
  File file = OpenFileIn(dir, leaf, &st);
  if (file.is_open() && static_cast<std::uint64_t>(st.st_size) == f.size &&
      ReadWithCrc(file, 0, f.size, &crc).ok() && crc == f.crc)
    ::unlinkat(dir, leaf.c_str(), 0);
  ::close(dir);
}

}  // namespace

dos::Status IdentityOf(const std::string& path, const File& file, const Layout& layout,
                       ArchiveIdentity* out) {
  ArchiveIdentity id;
  char real[PATH_MAX];
  id.path = ::realpath(path.c_str(), real) != nullptr ? real : path;
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return dos::FromErrno(errno, path);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  dos::Status s =
      ReadWithCrc(file, layout.cd_offset, layout.file_size - layout.cd_offset, &id.directory_crc);
  if (s.ok()) *out = std::move(id);
  return s;
}

bool ParseRecord(std::string_view text, WorkRecord* out) {
  WorkRecord r;
  bool identified = false;
  std::map<std::string, std::size_t> file_at;
  std::set<std::string> folders;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // a line cut short by a kill
    std::vector<std::string_view> w = Words(text.substr(at, end - at));
    at = end + 1;
    std::string name;
    if (w[0] == "archive" && w.size() == 5 && !identified) {
      ArchiveIdentity& id = r.archive;
      identified = Number(w[1], &id.size) && Number(w[2], &id.mtime_ns) &&
                   Number(w[3], &id.directory_crc, 16) && Unescaped(w[4], &id.path) &&
                   !id.path.empty();
    } else if (w[0] == "folder" && w.size() == 2 && SafeName(w[1], &name)) {
      if (folders.insert(name).second) r.folders.push_back(name);
    } else if (w[0] == "partial" && w.size() == 2 && SafeName(w[1], &name)) {
      r.partials.push_back(name);
    } else if (w[0] == "file" && w.size() == 4 && SafeName(w[3], &name)) {
      RecordedFile f{name, 0, 0};
      if (!Number(w[1], &f.size) || !Number(w[2], &f.crc, 16)) continue;
      auto [it, fresh] = file_at.emplace(name, r.files.size());
      if (fresh) r.files.push_back(std::move(f));
      else r.files[it->second] = std::move(f);
    }
  }
  if (!identified) return false;
  *out = std::move(r);
  return true;
}

bool ReadRecord(int root, WorkRecord* out) {
  int dir = OpenBelow(root, kRecordFolder);
  if (dir < 0) return false;
  File file(::openat(dir, kRecordFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  ::close(dir);
  struct stat st;
  if (!file.is_open() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes)
    return false;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  return file.ReadAt(0, text.data(), text.size()).ok() && ParseRecord(text, out);
}

dos::Status RecordWriter::Create(int root, const ArchiveIdentity& archive) {
  if (::mkdirat(root, kRecordFolder, 0777) != 0 && errno != EEXIST)
    return dos::FromErrno(errno, kRecordFolder);
  int dir = OpenBelow(root, kRecordFolder);
  if (dir < 0) return dos::FromErrno(errno, kRecordFolder);
  // A file already there may be a link to one outside the folder: it goes,
  // and the record is a file of our own.
  if (::unlinkat(dir, kRecordFile, 0) == 0 || errno == ENOENT)
    file_ = File(::openat(dir, kRecordFile,
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
  int err = errno;
  written_ = 0;
  ::close(dir);
  if (!file_.is_open()) return dos::FromErrno(err, std::string(kRecordFolder) + "/" + kRecordFile);
  return Line("archive " + std::to_string(archive.size) + " " + std::to_string(archive.mtime_ns) +
              " " + Hex(archive.directory_crc) + " " + Escaped(archive.path));
}

dos::Status RecordWriter::Folder(const std::string& name) {
  return Line("folder " + Escaped(name));
}

dos::Status RecordWriter::Partial(const std::string& name) {
  return Line("partial " + Escaped(name));
}

dos::Status RecordWriter::Complete(const RecordedFile& file) {
  return Line("file " + std::to_string(file.size) + " " + Hex(file.crc) + " " + Escaped(file.name));
}

dos::Status RecordWriter::Line(const std::string& line) {
  std::string text = line + "\n";
  // One write per line, appended: a kill leaves whole lines and at most one cut short.
  ssize_t put = ::write(file_.fd(), text.data(), text.size());
  if (put == static_cast<ssize_t>(text.size())) {
    written_ += text.size();
    return dos::Status::Ok();
  }
  int err = put < 0 ? errno : ENOSPC;
  // A line cut short by a full disk would run into the next one written.
  if (put > 0 && ::ftruncate(file_.fd(), static_cast<off_t>(written_)) != 0) {
    // The reader ignores a line it cannot parse.
  }
  return dos::FromErrno(err, "record");
}

void ClearRecord(int root, const WorkRecord& record) {
  for (const std::string& name : record.partials) {
    int dir = OpenBelow(root, Parent(name));
    if (dir < 0) continue;
    if (IsPartialExtraction(Leaf(name))) ::unlinkat(dir, Leaf(name).c_str(), 0);
    ::close(dir);
  }
  for (const RecordedFile& f : record.files) DeleteIfUnchanged(root, f);
  // Children were made after their parents; one that still holds anything stays.
  for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it) {
    int dir = OpenBelow(root, Parent(*it));
    if (dir < 0) continue;
    ::unlinkat(dir, Leaf(*it).c_str(), AT_REMOVEDIR);
    ::close(dir);
  }
  int dir = OpenBelow(root, kRecordFolder);
  if (dir < 0) return;
  ::unlinkat(dir, kRecordFile, 0);
  ::close(dir);
  ::unlinkat(root, kRecordFolder, AT_REMOVEDIR);
}

File OpenFileBelow(int root, const std::string& name, struct stat* st) {
  int dir = OpenBelow(root, Parent(name));
  if (dir < 0) return File();
  File file = OpenFileIn(dir, Leaf(name), st);
  ::close(dir);
  return file;
}

int OpenBelow(int root, std::string_view name) {
  int fd = ::dup(root);
  std::size_t at = 0;
  while (fd >= 0 && at < name.size()) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string_view::npos) slash = name.size();
    std::string part(name.substr(at, slash - at));
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    at = slash + 1;
  }
  return fd;
}

}  // namespace archive
