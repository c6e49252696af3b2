#include "platform/pkunzip/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/archive/content_digest.h"
#include "platform/archive/interruption.h"
#include "platform/archive/kept_summary.h"
#include "platform/archive/partial_name.h"
#include "platform/archive/work_record.h"
#include "platform/zip/entry_decoder.h"
#include "platform/zip/entry_name.h"
#include "platform/zip/host_file.h"
#include "platform/zip/zip_layout.h"

namespace archive {
namespace {

// Room kept free beyond an entry's size, for the file system's own needs.
constexpr std::uint64_t kSpareBytes = 1 << 20;

// From this size on, an entry's name is looked up before it is written.
constexpr std::uint64_t kLookFirst = 1 << 20;

// Smaller files without a name are named in batches of this many, after
// one write of all their record lines rather than one write each: few
// writes, and few descriptors open with the folders held besides.
constexpr std::size_t kBatch = 32;

// A host error as a reason without names, so that reasons group.
dos::Status HostError(int err) {
  return dos::Status::Error(dos::FromErrno(err, "").condition(), std::strerror(err));
}

// The same time and date are converted once: archives without extended
// timestamps often give every entry the same, and mktime looks at the
// host's time zone file on each call.
std::int64_t DosToUnix(std::uint16_t time, std::uint16_t date) {
  thread_local std::uint32_t last_key = 0;
  thread_local std::int64_t last = 0;
  std::uint32_t key = (std::uint32_t{date} << 16 | time) + 1;  // 0: none yet
  if (key == last_key) return last;
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  if (tm.tm_mon < 0) tm.tm_mon = 0;
  if (tm.tm_mday == 0) tm.tm_mday = 1;
  tm.tm_isdst = -1;
  last = static_cast<std::int64_t>(std::mktime(&tm));
  last_key = key;
  return last;
}

class Extractor {
 public:
  Extractor(const File& file, int root, std::size_t root_path_length, RecordWriter* record)
      : window_(file),
        root_(root),
        root_path_length_(root_path_length),
        record_(record),
        pid_(static_cast<std::uint32_t>(::getpid())) {}

  // `local` is the entry's local record, as read with status `read`.
  void One(const CentralEntry& e, const LocalEntry& local, const dos::Status& read) {
    std::vector<std::string> parts;
    std::string why;
    if (!SplitEntryName(e.name(), &parts, &why)) return Skip(why);
    if (parts[0] == kRecordFolder) return Skip("name of pkunzip's own record");
    if (e.directory()) {
      if (Folder(parts, parts.size(), &why) < 0) return Skip(why);
      return;
    }
    // Other types (a FIFO that zip read from standard input) hold plain data.
    std::uint32_t type = e.unix_mode() & S_IFMT;
    if (type == S_IFLNK) return Skip("symbolic link");
    if (type == S_IFCHR || type == S_IFBLK) return Skip("device");
    if (HasLinkTarget(e.extra())) return Skip("link");
    if (e.encrypted()) return Skip("encrypted");
    if (!CanDecode(e.method()))
      return Skip(std::string(MethodName(e.method())) + " method not supported");
    if (!Room(e.usize)) return Skip("larger than the free disk space");
    // pkzip reads the file back by its full host path.
    bool long_part = std::any_of(parts.begin(), parts.end(),
                                 [](const std::string& p) { return p.size() > NAME_MAX; });
    if (long_part ||
        root_path_length_ + 1 + e.name().size() + sizeof kPartialPrefix + 24 >= PATH_MAX)
      return Skip("name too long for this host");
    if (!read.ok()) return Skip(read.message());

    int dir = Folder(parts, parts.size() - 1, &why);
    if (dir < 0) return Skip(why);
    dos::Status s = Write(e, local, dir, parts.back());
    InterruptionCleanup::Atomically([&] { partial_dir_ = -1; });
    if (!s.ok()) SkipFailed(s);
  }

  // Records and names the files written but not yet named: one write of
  // their lines, then a link for each. Until the write they have neither
  // line nor name, so a kill leaves nothing of them; after it, each line
  // is there before its name, as always. `then` is a line that goes in the
  // same write after theirs (a folder's, before it is made); false when the
  // write failed.
  bool NameWritten(const std::string& then = {}) {
    if (unnamed_files_.empty() && then.empty()) return true;
    std::string lines;
    for (const Unnamed& u : unnamed_files_) lines += u.line;
    lines += then;
    dos::Status s = record_->Lines(lines);
    for (Unnamed& u : unnamed_files_) {
      dos::Status named = s.ok() ? Name(u.name, u.dir, u.leaf, &u.file, true, u.st) : s;
      if (!named.ok()) {
        u.file.Close();
        SkipFailed(named);
      }
    }
    unnamed_files_.clear();
    return s.ok();
  }

  // Removes the file being written, if any; run when interrupted.
  void RemovePartial() const {
    if (partial_dir_ >= 0) ::unlinkat(partial_dir_, partial_.c_str(), 0);
  }

  const KeptSummary& kept() const { return kept_; }

 private:
  void Skip(const std::string& why) { kept_.Add(why); }
  void SkipFailed(const dos::Status& s) {
    Skip(s.condition() == dos::Condition::kDiskFull ? "not enough disk space" : s.message());
  }

  // The folder of the first `count` parts, opened (made as needed, and
  // recorded) from its parent, itself kept open: each folder is looked up
  // once, not part by part from the top. Kept open for the entries after it
  // in the same folder (not to be closed by the caller); -1 with the reason
  // when it cannot. Keeping another folder open may close one that a file
  // waiting for its name is to be linked in: the files waiting are named
  // before each Keep (by OpenChild, with the line of a folder it makes).
  int Folder(const std::vector<std::string>& parts, std::size_t count, std::string* why) {
    std::string name;
    for (std::size_t i = 0; i < count; ++i) name += (i ? "/" : "") + parts[i];
    int fd = folders_.Find(name);
    if (fd >= 0) return fd;
    if (count == 0) {
      NameWritten();
      return folders_.Keep(name, ::dup(root_));
    }
    int parent = Folder(parts, count - 1, why);
    return parent < 0 ? -1 : folders_.Keep(name, OpenChild(parent, name, parts[count - 1], why));
  }

  // Opens folder `leaf` (named `name` from the root) in `parent`, making and
  // recording it when it is not there, never following a symbolic link, so
  // nothing lands outside the root; the files waiting for their names are
  // named first, their lines and the folder's in one write. -1 with the
  // reason when it cannot.
  int OpenChild(int parent, const std::string& name, const std::string& leaf, std::string* why) {
    // Opened at once where it is there (one look-up, not two); anything
    // but a folder there (a file, a link) fails the open.
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, leaf.c_str(), kFolder);
    if (fd >= 0 || errno != ENOENT) {
      int err = errno;
      NameWritten();
      errno = err;
    } else {
      bool recorded = NameWritten(RecordWriter::FolderLine(name));
      if (!recorded || (::mkdirat(parent, leaf.c_str(), 0777) != 0 && errno != EEXIST)) {
        *why = recorded ? std::strerror(errno) : "not enough disk space";
        return -1;
      }
      fd = ::openat(parent, leaf.c_str(), kFolder);
    }
    if (fd < 0)
      *why = errno == ENOTDIR || errno == ELOOP ? "a file in the work folder is in its way"
                                                : std::strerror(errno);
    return fd;
  }

  // Writes the entry into a file without a name (or under a temporary one)
  // in `dir` and gives it the name `leaf` once complete and recorded. A name taken by anything this
  // run did not extract (a user's file, a folder) is left alone, and so is the entry.
  dos::Status Write(const CentralEntry& e, const LocalEntry& local, int dir,
                    const std::string& leaf) {
    // A large entry looks for a taken name before it writes anything; a
    // small one saves the look-up: the rename, which replaces nothing, finds
    // the name taken all the same, and little was written in vain.
    if (e.usize >= kLookFirst || Waiting(e.name())) NameWritten();
    struct stat st {};
    if (e.usize >= kLookFirst && ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !Extracted(e.name(), st))
      return InTheWay();
    std::string folder(e.name().substr(0, e.name().size() - leaf.size()));
    bool unnamed = false;
    int fd = CreateFile(dir, folder, &unnamed);
    if (fd < 0) return HostError(errno);
    File out(fd);
    std::uint64_t written = 0;
    ContentDigest digest;
    EncodedStream stream{local.data_offset(), e.csize, e.method(), e.crc(), e.usize};
    dos::Status s = DecodeStream(&window_, stream, [&](const unsigned char* data, std::size_t n) {
      digest.Add(data, n);
      dos::Status w = out.WriteAt(written, data, n);
      written += n;
      if (written < e.usize) StopPointForTests("pkunzip-writing");
      return w;
    });
    if (s.ok()) {
      std::int64_t mtime =
          ExtendedMtime(local.extra())
              .value_or(ExtendedMtime(e.extra()).value_or(DosToUnix(e.dos_time(), e.dos_date())));
      struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
      ::futimens(out.fd(), times);
      if (::fstat(out.fd(), &st) != 0) s = HostError(errno);
    }
    // A named partial file is closed before it is renamed; an unnamed one
    // is linked in through its descriptor, so it closes after.
    if (s.ok() && !unnamed) s = out.Close();
    RecordedFile made{.size = e.usize,
                      .crc = e.crc(),
                      .digest = digest.Value(),
                      .device = static_cast<std::uint64_t>(st.st_dev),
                      .inode = static_cast<std::uint64_t>(st.st_ino)};
    if (s.ok() && unnamed && e.usize < kLookFirst) {
      unnamed_files_.push_back({std::move(out), std::string(e.name()), dir, leaf, st,
                                RecordWriter::CompleteLine(e.name(), made)});
      if (unnamed_files_.size() == kBatch) NameWritten();
      return dos::Status::Ok();
    }
    if (s.ok()) s = record_->Complete(e.name(), made);
    if (s.ok()) return Name(e.name(), dir, leaf, &out, unnamed, st);
    out.Close();
    if (!unnamed) ::unlinkat(dir, partial_.c_str(), 0);
    return s;
  }

  // Gives the complete and recorded file `out` (stat `st`) its name `leaf`
  // in `dir` and closes it; `unnamed` when it has no name yet, else it is
  // the partial file, already closed.
  dos::Status Name(std::string_view name, int dir, const std::string& leaf, File* out, bool unnamed,
                   const struct stat& st) {
    dos::Status s = Place(name, dir, leaf, unnamed ? out->fd() : -1);
    if (s.ok() && unnamed && !(s = out->Close()).ok()) RemoveIfSame(dir, leaf, st);
    if (!s.ok()) {
      out->Close();
      if (!unnamed) ::unlinkat(dir, partial_.c_str(), 0);
      return s;
    }
    extracted_[std::string(name)] = {st.st_dev, st.st_ino};
    return s;
  }

  // Whether a file written for entry `name` waits for its name.
  bool Waiting(std::string_view name) const {
    return std::any_of(unnamed_files_.begin(), unnamed_files_.end(),
                       [name](const Unnamed& u) { return u.name == name; });
  }

  static dos::Status InTheWay() {
    return dos::Status::Error(dos::Condition::kExists, "a file in the work folder is in its way");
  }

  // Whether `st` is the file this run extracted as entry `name`.
  bool Extracted(std::string_view name, const struct stat& st) const {
    auto it = extracted_.find(name);
    return S_ISREG(st.st_mode) && it != extracted_.end() &&
           it->second == std::pair{st.st_dev, st.st_ino};
  }

  // Gives the complete file its name `leaf` in `dir`, never replacing a
  // file there but the one this run extracted as an earlier entry `name`:
  // a name taken meanwhile (a user's file) stays as it is, the entry too.
  // `unnamed` is the descriptor of a file without a name, else -1.
  dos::Status Place(std::string_view name, int dir, const std::string& leaf, int unnamed) {
    struct stat st;
    // Only a name this run extracted before needs looking at.
    if (extracted_.find(name) != extracted_.end() &&
        ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Extracted(name, st))
      ::unlinkat(dir, leaf.c_str(), 0);
    if (unnamed >= 0) return Link(unnamed, dir, leaf);
    if (::renameat2(dir, partial_.c_str(), dir, leaf.c_str(), RENAME_NOREPLACE) == 0)
      return dos::Status::Ok();
    if (errno == EEXIST) return InTheWay();
    if (errno != EINVAL && errno != ENOSYS) return HostError(errno);
    // The file system refuses the flag; a hard link refuses a taken name too.
    if (::linkat(dir, partial_.c_str(), dir, leaf.c_str(), 0) == 0) {
      ::unlinkat(dir, partial_.c_str(), 0);
      return dos::Status::Ok();
    }
    if (errno == EEXIST) return InTheWay();
    if (errno != EPERM) return HostError(errno);
    // No hard links either: a name taken between the check and the rename
    // is replaced, the one window left on such a file system.
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return InTheWay();
    if (::renameat(dir, partial_.c_str(), dir, leaf.c_str()) != 0) return HostError(errno);
    return dos::Status::Ok();
  }

  // A link never replaces a taken name. It is made from the descriptor
  // itself where the kernel lets the file's own maker (newer kernels do),
  // else through /proc. One that fails for another reason leaves this entry
  // in the archive and the next ones named partial files.
  dos::Status Link(int fd, int dir, const std::string& leaf) {
    if (by_descriptor_) {
      if (::linkat(fd, "", dir, leaf.c_str(), AT_EMPTY_PATH) == 0) return dos::Status::Ok();
      if (errno == EEXIST) return InTheWay();
      by_descriptor_ = false;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, dir, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return dos::Status::Ok();
    if (errno == EEXIST) return InTheWay();
    unnamed_ = false;
    return HostError(errno);
  }

  // Removes `leaf` in `dir` if it still leads to the file `st` describes.
  static void RemoveIfSame(int dir, const std::string& leaf, const struct stat& st) {
    struct stat now;
    if (::fstatat(dir, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
      ::unlinkat(dir, leaf.c_str(), 0);
  }

  // Creates the file an entry is written to until it is complete: a file
  // without a name (`*unnamed`) where the file system can make one, which a
  // kill leaves nowhere, so it needs no record line of its own and saves a
  // name made and removed again; else a partial file.
  int CreateFile(int dir, const std::string& folder, bool* unnamed) {
    if (unnamed_) {
      int fd = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
      if (fd >= 0) {
        *unnamed = true;
        return fd;
      }
      if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamed_ = false;
    }
    return CreatePartial(dir, folder);
  }

  // Creates a partial file. Its name is recorded, and known to the
  // interruption cleanup, before it exists.
  int CreatePartial(int dir, const std::string& folder) {
    for (int tries = 0; tries < 100; ++tries) {
      std::string name = PartialName(std::uint64_t{pid_} << 32 | serial_++);
      dos::Status s = record_->Partial(folder + name);
      if (!s.ok()) {
        errno = ENOSPC;
        return -1;
      }
      InterruptionCleanup::Atomically([&] {
        partial_ = name;
        partial_dir_ = dir;
      });
      int fd = ::openat(dir, partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
      if (fd >= 0 || errno != EEXIST) {
        if (fd < 0) InterruptionCleanup::Atomically([&] { partial_dir_ = -1; });
        return fd;
      }
    }
    errno = EEXIST;
    return -1;
  }

  // The disk is asked again only once the entries since it was last asked
  // could have taken half the room it had then: before that, this entry fits
  // even if all of them were written. (What others write meanwhile ends the
  // entry with a full disk, as it would between the look and the write.)
  bool Room(std::uint64_t size) {
    claimed_ += size + kSpareBytes;
    if (claimed_ <= free_ / 2) return true;
    struct statvfs vfs;
    if (::fstatvfs(root_, &vfs) != 0) return true;
    free_ = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    claimed_ = size + kSpareBytes <= free_ ? size + kSpareBytes : 0;  // a kept entry takes none
    return claimed_ > 0;
  }

  FileWindow window_;  // the archive, read in order: entries' data come in few reads
  int root_;
  std::size_t root_path_length_;
  RecordWriter* record_;
  KeptSummary kept_;
  std::map<std::string, std::pair<dev_t, ino_t>, std::less<>>
      extracted_;         // files written by this run
  std::string partial_;   // name of the file being written, in partial_dir_
  int partial_dir_ = -1;  // -1: none
  std::uint32_t serial_ = 0;
  std::uint32_t pid_;  // this run's, in the partial files' names
  // Files are written without a name and linked in (through /proc) until
  // the file system or the link refuses.
  bool unnamed_ = ::access("/proc/self/fd", X_OK) == 0;
  bool by_descriptor_ = true;  // until the kernel refuses AT_EMPTY_PATH
  archive::OpenFolders folders_;
  // Files complete but without a name yet, each with its record line.
  struct Unnamed {
    File file;
    std::string name;
    int dir;  // held open by folders_ until the next folder is opened
    std::string leaf;
    struct stat st;
    std::string line;
  };
  std::vector<Unnamed> unnamed_files_;
  std::uint64_t free_ = 0;     // room on the disk when last asked
  std::uint64_t claimed_ = 0;  // by entries since, with their spare
};

}  // namespace

int Extract(const std::string& archive, const std::string& dir, std::ostream& messages) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    messages << "pkunzip: cannot create " << dir << ": " << std::strerror(errno) << "\n";
    return kUnreadable;
  }
  int root = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    messages << "pkunzip: cannot open " << dir << ": " << std::strerror(errno) << "\n";
    return kUnreadable;
  }
  // A record left by a run that never finished lists copies of entries
  // their archive still holds: they go before anything new comes in.
  WorkRecord stale;
  if (ReadRecord(root, &stale)) ClearRecord(root, stale);

  File file;
  Layout layout;
  ArchiveIdentity identity;
  RecordWriter record;
  dos::Status s = File::OpenRegular(archive, &file);
  if (s.ok()) s = ReadLayout(file, &layout);
  // Every local record first: entries that share bytes are refused before
  // anything is written, as pkzip refuses them (one stream under hundreds
  // of names would fill the disk); one that cannot be read is skipped.
  std::vector<LocalEntry> locals(layout.entries.size());
  std::vector<dos::Status> read(layout.entries.size());
  if (s.ok()) {
    std::vector<Span> readable;
    FileWindow window(file);
    for (std::size_t i = 0; i < layout.entries.size(); ++i)
      if ((read[i] = ReadLocal(&window, layout, layout.entries[i], &locals[i])).ok())
        readable.push_back({locals[i].offset, locals[i].end()});
    s = CheckApart(std::move(readable));
  }
  if (s.ok()) s = IdentityOf(archive, file, layout, &identity);
  if (s.ok()) s = record.Create(root, identity);
  if (!s.ok()) {
    messages << "pkunzip: " << archive << ": " << s.message() << "\n";
    ::close(root);
    return kUnreadable;
  }
  Extractor extractor(file, root, dir.size(), &record);
  {
    InterruptionCleanup cleanup([&extractor] { extractor.RemovePartial(); });
    for (std::size_t i = 0; i < layout.entries.size(); ++i)
      extractor.One(layout.entries[i], locals[i], read[i]);
    extractor.NameWritten();
  }
  ::close(root);
  if (extractor.kept().empty()) return kExtractedAll;
  messages << "pkunzip: " << extractor.kept().Line() << "\n";
  return kSomeSkipped;
}

}  // namespace archive
