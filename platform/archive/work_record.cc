#include "platform/archive/work_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "platform/archive/content_digest.h"
#include "platform/archive/partial_name.h"
#include "platform/zip/entry_name.h"

namespace archive {
namespace {

constexpr char kRecordFile[] = "extracted";
// The bound of a record whose archive is gone; with the archive there, a
// record may be this many times its length (names go escaped, with the
// folders that lead to them).
constexpr std::uint64_t kFixedRecordLimit = std::uint64_t{64} << 20;
constexpr std::uint64_t kRecordPerArchiveByte = 64;

// Names may hold any byte but NUL: blanks, controls and '%' go as %XX, so
// that a line splits at blanks and ends at the newline.
std::string Escaped(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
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

// A digest goes into the record as 32 lower-case hex digits.
std::string DigestText(const Digest& d) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool DigestFrom(std::string_view text, Digest* d) {
  if (text.size() != 2 * d->size() ||
      text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  for (std::size_t i = 0; i < d->size(); ++i)
    std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, (*d)[i], 16);
  return true;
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
// Read without touching its access time where the host lets us (a file of
// ours), which spares writing back an inode just read: a file pkunzip has
// just linked in has a change time past its access time, so its first read
// would set it.
File OpenFileIn(int dir, const std::string& leaf, struct stat* st) {
  constexpr int kRead = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(dir, leaf.c_str(), kRead | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::openat(dir, leaf.c_str(), kRead);
  File file(fd);
  if (!file.is_open() || ::fstat(file.fd(), st) != 0 || !S_ISREG(st->st_mode)) return File();
  return file;
}

std::string Leaf(std::string_view name) { return std::string(name.substr(name.rfind('/') + 1)); }
std::string Parent(std::string_view name) {
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

// Whether `file` (stat `st`), open at the name of `f`, is the file pkunzip
// wrote there (device, inode, size).
bool IsRecordedFile(const File& file, const struct stat& st, const RecordedFile& f) {
  return file.is_open() && static_cast<std::uint64_t>(st.st_dev) == f.device &&
         static_cast<std::uint64_t>(st.st_ino) == f.inode &&
         static_cast<std::uint64_t>(st.st_size) == f.size;
}

// Whether `file` (stat `st`), open at the name of `f`, is the file pkunzip
// wrote there, with the content it wrote; gives its CRC-32.
bool IsAsExtracted(const File& file, const struct stat& st, const RecordedFile& f,
                   std::uint32_t* crc) {
  Digest digest;
  return IsRecordedFile(file, st, f) && ReadContent(file, f.size, crc, &digest).ok() &&
         digest == f.digest;
}

// The file `held` when it is open (its stat taken afresh: it may have grown),
// else the regular file `leaf` of `dir` as OpenFileIn opens it.
File Reopened(int dir, const std::string& leaf, File* held, struct stat* st) {
  if (held == nullptr || !held->is_open()) return OpenFileIn(dir, leaf, st);
  File file = std::move(*held);
  return ::fstat(file.fd(), st) == 0 ? std::move(file) : File();
}

// Deletes `name` when it is still as pkunzip wrote it. Read again even when
// pkzip has just taken it: it may have been changed since, and then it is a
// user's. `held`, when open, is the file found at that name before.
void DeleteIfUnchanged(FoldersBelow* folders, std::string_view name, const RecordedFile& f,
                       File* held) {
  int dir = folders->Open(Parent(name));
  if (dir < 0) return;
  std::string leaf = Leaf(name);
  struct stat st, now;
  std::uint32_t crc = 0;
  File file = Reopened(dir, leaf, held, &st);
  // The name may have gone to another file while this one was read.
  if (IsAsExtracted(file, st, f, &crc) &&
      ::fstatat(dir, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
      now.st_ino == st.st_ino)
    ::unlinkat(dir, leaf.c_str(), 0);
}

// Below this many unfinished files in a folder, each goes by its name; from
// it on, one listing of the folder finds those still there (most were
// renamed once complete), which is cheaper than a failing unlink for each.
constexpr std::size_t kPartialsListed = 16;

// Deletes the unfinished files `p` names, and nothing else.
void DeletePartials(FoldersBelow* folders, const PartialFiles& p) {
  int dir = folders->Open(p.folder);
  if (dir < 0) return;
  if (p.ids.size() < kPartialsListed) {
    for (std::uint64_t id : p.ids) ::unlinkat(dir, PartialName(id).c_str(), 0);
    return;
  }
  std::vector<std::uint64_t> ids = p.ids;
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> there;
  int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (list == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const struct dirent* d = ::readdir(list)) {
    std::optional<std::uint64_t> id = PartialId(d->d_name);
    if (id && std::binary_search(ids.begin(), ids.end(), *id)) there.emplace_back(d->d_name);
  }
  ::closedir(list);
  for (const std::string& leaf : there) ::unlinkat(dir, leaf.c_str(), 0);
}

// Takes a record's text in pieces, line by line, within its bounds.
class RecordParser {
 public:
  explicit RecordParser(std::uint64_t limit) : limit_(limit) {}

  // False once the text is beyond the bounds.
  bool Take(std::string_view text) {
    taken_ += text.size();
    if (taken_ > limit_) return false;
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view piece = text.substr(0, end);
      if (pending_.size() + piece.size() > kMaxRecordLine) return false;
      if (end == std::string_view::npos) {
        pending_.append(piece);
        return true;
      }
      if (pending_.empty()) {
        Line(piece);
      } else {
        pending_.append(piece);
        Line(pending_);
        pending_.clear();
      }
      text.remove_prefix(end + 1);
    }
    return true;
  }

  void set_limit(std::uint64_t limit) { limit_ = limit; }
  std::uint64_t taken() const { return taken_; }
  bool identified() const { return identified_; }
  const std::string& archive_path() const { return r_.archive.path; }

  // What is left pending is a line cut short by a kill: not taken.
  bool Finish(WorkRecord* out) {
    if (!identified_) return false;
    KeepLastOfEachName();
    r_.files.shrink_to_fit();  // kept for the whole run: no room for more
    r_.names.shrink_to_fit();
    *out = std::move(r_);
    return true;
  }

 private:
  void Line(std::string_view line) {
    std::vector<std::string_view> w = Words(line);
    std::string name;
    if (w[0] == "archive" && w.size() == 5 && !identified_) {
      ArchiveIdentity& id = r_.archive;
      identified_ = Number(w[1], &id.size) && Number(w[2], &id.mtime_ns) &&
                    Number(w[3], &id.directory_crc, 16) && Unescaped(w[4], &id.path) &&
                    !id.path.empty();
    } else if (w[0] == "folder" && w.size() == 2 && SafeName(w[1], &name)) {
      if (folders_.insert(name).second) r_.folders.push_back(name);
    } else if (w[0] == "partial" && w.size() == 2 && SafeName(w[1], &name)) {
      // Only a name pkunzip gives an unfinished file is ever deleted as one.
      std::optional<std::uint64_t> id = PartialId(Leaf(name));
      if (!id) return;
      auto [it, fresh] = partials_at_.emplace(Parent(name), r_.partials.size());
      if (fresh) r_.partials.push_back({it->first, {}});
      r_.partials[it->second].ids.push_back(*id);
    } else if (w[0] == "file" && w.size() == 7 && SafeName(w[6], &name)) {
      RecordedFile f;
      if (!Number(w[1], &f.size) || !Number(w[2], &f.crc, 16) || !DigestFrom(w[3], &f.digest) ||
          !Number(w[4], &f.device) || !Number(w[5], &f.inode))
        return;
      f.name_at = r_.names.size();
      f.name_length = static_cast<std::uint32_t>(name.size());
      r_.names.insert(r_.names.end(), name.begin(), name.end());
      r_.files.push_back(f);
    }
  }

  // A later line for a name wins, in the place of the first: found by one
  // sort of the lines at the end, not by a map of every name as they come.
  void KeepLastOfEachName() {
    std::vector<std::size_t> order(r_.files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return r_.NameOf(r_.files[a]) < r_.NameOf(r_.files[b]);
    });
    std::vector<bool> dropped(order.size(), false);
    for (std::size_t g = 0, end; g < order.size(); g = end) {
      std::string_view name = r_.NameOf(r_.files[order[g]]);
      for (end = g + 1; end < order.size() && r_.NameOf(r_.files[order[end]]) == name; ++end)
        dropped[order[end]] = true;
      r_.files[order[g]] = r_.files[order[end - 1]];
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < r_.files.size(); ++i)
      if (!dropped[i]) r_.files[kept++] = r_.files[i];
    r_.files.resize(kept);
  }

  std::uint64_t limit_;
  std::uint64_t taken_ = 0;
  std::string pending_;  // the line read so far
  bool identified_ = false;
  WorkRecord r_;
  std::map<std::string, std::size_t> partials_at_;  // by folder
  std::set<std::string> folders_;
};

// The length a record of the archive at `path` may have.
std::uint64_t RecordLimitFor(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return kFixedRecordLimit;
  return std::max(kFixedRecordLimit,
                  kRecordPerArchiveByte * static_cast<std::uint64_t>(st.st_size));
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

bool ParseRecord(std::string_view text, WorkRecord* out, std::uint64_t limit) {
  RecordParser parser(limit);
  return parser.Take(text) && parser.Finish(out);
}

bool ReadRecord(int root, WorkRecord* out) {
  int dir = OpenBelow(root, kRecordFolder);
  if (dir < 0) return false;
  File file(::openat(dir, kRecordFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  ::close(dir);
  struct stat st;
  // pkunzip makes its record afresh, under one name.
  if (!file.is_open() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return false;
  RecordParser parser(kFixedRecordLimit);
  std::vector<char> buf(kMaxRecordLine);
  bool bounded = false;
  for (;;) {
    ssize_t got = ::pread(file.fd(), buf.data(), buf.size(), static_cast<off_t>(parser.taken()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!parser.Take(std::string_view(buf.data(), static_cast<std::size_t>(got)))) return false;
    if (!bounded && parser.identified()) {
      bounded = true;
      std::uint64_t limit = RecordLimitFor(parser.archive_path());
      if (static_cast<std::uint64_t>(st.st_size) > limit) return false;
      parser.set_limit(limit);
    }
  }
  return parser.Finish(out);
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

std::string RecordWriter::FolderLine(const std::string& name) {
  return "folder " + Escaped(name) + "\n";
}

dos::Status RecordWriter::Partial(const std::string& name) {
  return Line("partial " + Escaped(name));
}

dos::Status RecordWriter::Complete(std::string_view name, const RecordedFile& file) {
  return Lines(CompleteLine(name, file));
}

std::string RecordWriter::CompleteLine(std::string_view name, const RecordedFile& file) {
  return "file " + std::to_string(file.size) + " " + Hex(file.crc) + " " + DigestText(file.digest) +
         " " + std::to_string(file.device) + " " + std::to_string(file.inode) + " " +
         Escaped(name) + "\n";
}

dos::Status RecordWriter::Lines(const std::string& text) {
  // One write, appended: a kill leaves whole lines and at most one cut short.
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

void ClearRecord(int root, const WorkRecord& record, std::vector<File>* held) {
  {
    FoldersBelow folders(root);
    for (const PartialFiles& p : record.partials) DeletePartials(&folders, p);
    for (std::size_t i = 0; i < record.files.size(); ++i) {
      File* file = held && i < held->size() ? &(*held)[i] : nullptr;
      DeleteIfUnchanged(&folders, record.NameOf(record.files[i]), record.files[i], file);
    }
    // Children were made after their parents; one that still holds anything stays.
    for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it) {
      int dir = folders.Open(Parent(*it));
      if (dir >= 0) ::unlinkat(dir, Leaf(*it).c_str(), AT_REMOVEDIR);
    }
  }
  int dir = OpenBelow(root, kRecordFolder);
  if (dir < 0) return;
  ::unlinkat(dir, kRecordFile, 0);
  ::close(dir);
  ::unlinkat(root, kRecordFolder, AT_REMOVEDIR);
}

// A folder is opened from its parent, itself kept open: each folder of a
// tree is looked up once, not part by part from the top for each.
int FoldersBelow::Open(const std::string& name) {
  int fd = open_.Find(name);
  if (fd >= 0) return fd;
  if (name.empty()) return open_.Keep(name, ::dup(root_));
  int parent = Open(Parent(name));
  if (parent < 0) return -1;
  return open_.Keep(
      name, ::openat(parent, Leaf(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

File OpenAsExtracted(FoldersBelow* folders, std::string_view name, const RecordedFile& f,
                     struct stat* st, std::uint32_t* crc) {
  File file = OpenAsRecorded(folders, name, f, st);
  return IsAsExtracted(file, *st, f, crc) ? std::move(file) : File();
}

File OpenAsRecorded(FoldersBelow* folders, std::string_view name, const RecordedFile& f,
                    struct stat* st) {
  int dir = folders->Open(Parent(name));
  File file = dir >= 0 ? OpenFileIn(dir, Leaf(name), st) : File();
  return IsRecordedFile(file, *st, f) ? std::move(file) : File();
}

bool StillAsExtracted(const File& file, const RecordedFile& f) {
  struct stat st;
  std::uint32_t crc = 0;
  return file.is_open() && ::fstat(file.fd(), &st) == 0 && IsAsExtracted(file, st, f, &crc) &&
         crc == f.crc;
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
