/*
 * Unpacks a zip archive into a folder, one entry at a time. Each file is decoded into a partial
 * file beside its final place and renamed over that place only once it is complete and closed. An
 * entry that cannot be extracted is reported and passed over, while a full disk ends the run. The
 * partial file's name and folder are shared with the cleanup that an interruption runs on another
 * thread, so they change only under its lock.
 */
#include "platform/archive/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <ctime>
#include <vector>

#include "platform/archive/entry_decoder.h"
#include "platform/archive/entry_name.h"
#include "platform/archive/host_file.h"
#include "platform/archive/interruption.h"
#include "platform/archive/zip_layout.h"

namespace archive {
namespace {

constexpr char kPartialPrefix[] = ".pkunzip-part-";

// Room kept free beyond an entry's size, for the file system's own needs.
constexpr std::uint64_t kSpareBytes = 1 << 20;

// Control bytes become question marks, so a newline in an entry name cannot split a message; bytes
// from 128 up pass unchanged, which keeps UTF-8 names readable.
std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
  return out;
}

// Reads the fields as local time. Date 0x5821 gives year 80 + 44 = 124 counted from 1900, so 2024,
// month 1 and day 1; a zero date becomes 1 January 1980. Seconds are stored halved, and a tm_isdst
// of -1 leaves daylight saving to mktime.
std::int64_t DosToUnix(std::uint16_t time, std::uint16_t date) {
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
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// Opens (creating as needed) the folders of `parts`, without following a
// symbolic link anywhere below the root, so nothing lands outside it.
int OpenFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
  // A duplicate, because the loop closes each descriptor it leaves and the caller's root must stay
  // open; with a count of 0 it is the result.
  int fd = ::dup(root);
  for (std::size_t i = 0; i < count && fd >= 0; ++i) {
    // EEXIST may also mean a file or a link of that name; the openat below then refuses it and the
    // loop ends with -1.
    if (::mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      ::close(fd);
      return -1;
    }
    int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

class Extractor {
 public:
  Extractor(const File& file, const Layout& layout, int root, std::ostream& messages)
      : file_(file), layout_(layout), root_(root), messages_(messages) {}

  // False once the disk has no room left; extraction stops there.
  bool One(const CentralEntry& e) {
    std::vector<std::string> parts;
    std::string why;
    if (!SplitEntryName(e.name, &parts, &why)) return Skip(e, why);
    std::uint32_t mode = e.unix_mode();
    if (e.directory()) {
      int fd = OpenFolders(root_, parts, parts.size());
      if (fd < 0) return Skip(e, std::strerror(errno));
      ::close(fd);
      return true;
    }
    // Other types (a FIFO that zip read from standard input) hold plain data.
    std::uint32_t type = mode & S_IFMT;
    if (type == S_IFLNK) return Skip(e, "symbolic link");
    if (type == S_IFCHR || type == S_IFBLK) return Skip(e, "device");
    if (HasLinkTarget(e.extra())) return Skip(e, "link");
    if (e.encrypted()) return Skip(e, "encrypted");
    if (!CanDecode(e.method)) return Skip(e, std::string(MethodName(e.method)) + " method not supported");
    if (!Room(e.usize)) {
      messages_ << "pkunzip: disk full: stopped before " << Printable(e.name) << "\n";
      skipped_ = true;
      return false;
    }
    LocalEntry local;
    dos::Status s = ReadLocal(file_, layout_, e, &local);
    if (!s.ok()) return Skip(e, s.message());

    int dir = OpenFolders(root_, parts, parts.size() - 1);
    if (dir < 0) return Skip(e, std::strerror(errno));
    const char* leaf = parts.back().c_str();
    int fd = CreatePartial(dir);
    if (fd < 0) {
      int err = errno;
      ::close(dir);
      return Skip(e, std::strerror(err));
    }
    File out(fd);
    std::uint64_t written = 0;
    EncodedStream stream{local.data_offset, e.csize, e.method, e.crc, e.usize};
    s = DecodeStream(file_, stream, [&](const unsigned char* data, std::size_t n) {
      dos::Status w = out.WriteAt(written, data, n);
      written += n;
      if (written < e.usize) StopPointForTests("pkunzip-writing");
      return w;
    });
    if (s.ok()) {
      // The local header's extended time wins, then the central directory's, then the two-second
      // DOS time. The access time is left alone.
      std::int64_t mtime = ExtendedMtime(local.extra()).value_or(
          ExtendedMtime(e.extra()).value_or(DosToUnix(e.dos_time, e.dos_date)));
      struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
      ::futimens(out.fd(), times);
      // The status of Close counts too: a failure reported only here still keeps the file from
      // being renamed.
      s = out.Close();
    }
    // Replacing, not writing through: whatever stood there (even a link) goes.
    if (s.ok() && ::renameat(dir, partial_.c_str(), dir, leaf) != 0) s = dos::FromErrno(errno, leaf);
    if (!s.ok()) {
      out.Close();
      ::unlinkat(dir, partial_.c_str(), 0);
      // An older file left under the name would stand in for the entry in pkzip.
      ::unlinkat(dir, leaf, 0);
    }
    // Forgotten before dir is closed: otherwise an interruption could unlink through a descriptor
    // that is closed or already reused.
    InterruptionCleanup::Atomically([&] { partial_dir_ = -1; });
    ::close(dir);
    if (s.ok()) return true;
    if (s.condition() == dos::Condition::kDiskFull) {
      messages_ << "pkunzip: disk full: stopped at " << Printable(e.name) << "\n";
      skipped_ = true;
      return false;
    }
    return Skip(e, s.message());
  }

  // Removes the file being written, if any; run when interrupted.
  void RemovePartial() const {
    // Runs with the interruption lock held, so the name and the folder belong together. The file
    // may not exist yet, in which case unlinkat merely fails.
    if (partial_dir_ >= 0) ::unlinkat(partial_dir_, partial_.c_str(), 0);
  }

  bool skipped() const { return skipped_; }

 private:
  // Returns true so that One can report an entry and let the run go on in a single return
  // statement.
  bool Skip(const CentralEntry& e, const std::string& why) {
    messages_ << "pkunzip: skipped " << Printable(e.name) << ": " << why << "\n";
    skipped_ = true;
    return true;
  }

  // Creates the file an entry is written to until it is complete. Its name
  // is known to the interruption cleanup before the file exists.
  int CreatePartial(int dir) {
    // Each try takes a new serial, as in .pkunzip-part-812-0 and then .pkunzip-part-812-1; only a
    // name already taken is worth another try.
    for (int tries = 0; tries < 100; ++tries) {
      std::string name = kPartialPrefix + std::to_string(::getpid()) + "-" + std::to_string(serial_++);
      InterruptionCleanup::Atomically([&] {
        partial_ = name;
        partial_dir_ = dir;
      });
      int fd = ::openat(dir, partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EEXIST) {
        if (fd < 0) InterruptionCleanup::Atomically([&] { partial_dir_ = -1; });
        return fd;
      }
    }
    errno = EEXIST;
    return -1;
  }

  // A file system that cannot be queried counts as having room, leaving the writes to report a
  // full disk. An entry of 5000000 bytes needs 6048576 free.
  bool Room(std::uint64_t size) {
    struct statvfs vfs;
    if (::fstatvfs(root_, &vfs) != 0) return true;
    std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return size + kSpareBytes <= free;
  }

  const File& file_;
  const Layout& layout_;
  int root_;
  std::ostream& messages_;
  bool skipped_ = false;
  std::string partial_;   // name of the file being written, in partial_dir_
  int partial_dir_ = -1;  // -1: none
  unsigned serial_ = 0;
};

}  // namespace

int Extract(const std::string& archive, const std::string& dir, std::ostream& messages) {
  File file;
  dos::Status s = File::OpenRegular(archive, &file);
  Layout layout;
  if (s.ok()) s = ReadLayout(file, &layout);
  if (!s.ok()) {
    messages << "pkunzip: " << archive << ": " << s.message() << "\n";
    return kUnreadable;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    messages << "pkunzip: cannot create " << dir << ": " << std::strerror(errno) << "\n";
    return kUnreadable;
  }
  int root = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    messages << "pkunzip: cannot open " << dir << ": " << std::strerror(errno) << "\n";
    return kUnreadable;
  }
  Extractor extractor(file, layout, root, messages);
  // Declared after the extractor and so destroyed before it: the reference it captures is valid
  // for as long as it is armed.
  InterruptionCleanup cleanup([&extractor] { extractor.RemovePartial(); });
  for (const CentralEntry& e : layout.entries)
    if (!extractor.One(e)) break;
  ::close(root);
  return extractor.skipped() ? kSomeSkipped : kExtractedAll;
}

// The name .pkunzip-part-12-3 leaves 12 and 3 and matches; .pkunzip-part-12-3-4 does not, since
// everything after the first dash must be digits, and neither does an empty number.
bool IsPartialExtraction(const std::string& leaf) {
  std::string_view rest(leaf);
  std::string_view prefix(kPartialPrefix);
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  // pid "-" serial, both decimal.
  auto dash = rest.find('-');
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

}  // namespace archive
