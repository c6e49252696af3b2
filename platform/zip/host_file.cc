/*
 * Wraps POSIX descriptors for reading and writing archives, turning errno into dos::Status. File
 * owns one descriptor, and its positioned reads and writes use no shared file offset, looping
 * until every byte is moved or an error ends them. FileWindow serves small reads from a buffer,
 * and OpenFolders keeps a bounded set of folder descriptors by name. The free functions compute a
 * CRC-32 over a range, raise the descriptor limit and sync folders.
 */
#include "platform/zip/host_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace archive {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; the self-move test keeps this
    // from closing the one being kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

dos::Status File::Open(const std::string& path, int flags, File* out, int mode) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return dos::FromErrno(errno, path);
  *out = File(fd);
  return dos::Status::Ok();
}

dos::Status File::OpenRegular(const std::string& path, File* out) {
  // O_NONBLOCK so that a FIFO named like an archive cannot hang the open.
  File f;
  dos::Status s = Open(path, O_RDONLY | O_NONBLOCK, &f);
  if (!s.ok()) return s;
  struct stat st;
  if (::fstat(f.fd(), &st) != 0) return dos::FromErrno(errno, path);
  if (!S_ISREG(st.st_mode))
    return dos::Status::Error(dos::Condition::kAccessDenied, path + ": not a regular file");
  // The flag was only needed for the open; once the file is known to be regular, it goes back to
  // blocking mode.
  int flags = ::fcntl(f.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(f.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return dos::FromErrno(errno, path);
  *out = std::move(f);
  return dos::Status::Ok();
}

dos::Status File::ReadAt(std::uint64_t offset, void* buf, std::size_t n) const {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return dos::FromErrno(errno, "read");
    }
    // pread gives 0 at the end of the file, so a range that runs past it is an error, never a
    // short success.
    if (got == 0) return dos::Status::Error(dos::Condition::kIoError, "unexpected end of file");
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return dos::Status::Ok();
}

dos::Status FileWindow::ReadAt(std::uint64_t offset, void* buf, std::size_t n) {
  constexpr std::uint64_t kLeast = 256 << 10, kMost = 1 << 20, kNear = 64 << 10;
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    std::uint64_t end = at_ + window_.size();
    if (offset < at_ || offset >= end) {
      // Only a read shortly after the window fills a new one: a read far
      // ahead or behind takes just its bytes, so that scattered records
      // (entries listed out of order, or large) cost no more than before.
      bool near = offset >= end && offset - end < kNear;
      // With the window ending at 262144, a 100-byte read at 262174 is 30 bytes past it and
      // fetches 256 KiB; the same read 1 MiB further on fetches just 100 bytes. Either way one
      // fill is at most 1 MiB, and the outer loop continues a longer read.
      window_.resize(static_cast<std::size_t>(near ? std::clamp<std::uint64_t>(n, kLeast, kMost)
                                                   : std::min<std::uint64_t>(n, kMost)));
      ssize_t got = 0;
      do got = ::pread(file_.fd(), window_.data(), window_.size(), static_cast<off_t>(offset));
      while (got < 0 && errno == EINTR);
      // Saved at once, since the resize below may change errno.
      int err = errno;
      // Only bytes really read stay in the window. After a failure it is empty, so no later read
      // can be served stale data.
      window_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      at_ = offset;
      if (got < 0) return dos::FromErrno(err, "read");
      if (got == 0) return dos::Status::Error(dos::Condition::kIoError, "unexpected end of file");
    }
    auto from = static_cast<std::size_t>(offset - at_);
    std::size_t k = std::min(n, window_.size() - from);
    std::copy_n(window_.data() + from, k, p);
    p += k;
    n -= k;
    offset += k;
  }
  return dos::Status::Ok();
}

dos::Status File::WriteAt(std::uint64_t offset, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return dos::FromErrno(errno, "write");
    }
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return dos::Status::Ok();
}

dos::Status File::Size(std::uint64_t* size) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return dos::FromErrno(errno, "stat");
  *size = static_cast<std::uint64_t>(st.st_size);
  return dos::Status::Ok();
}

dos::Status File::Sync() {
  if (::fsync(fd_) != 0) return dos::FromErrno(errno, "sync");
  return dos::Status::Ok();
}

dos::Status File::Close() {
  // The descriptor is given up before close, so even when close reports an error the destructor
  // does not close the number again, which another open may have taken by then. A second Close
  // does nothing and returns Ok.
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return dos::FromErrno(errno, "close");
  return dos::Status::Ok();
}

OpenFolders::~OpenFolders() {
  for (const auto& [name, kept] : fds_) ::close(kept.fd);
}

int OpenFolders::Find(const std::string& name) {
  auto it = fds_.find(name);
  if (it == fds_.end()) return -1;
  // The clock grows with each use, which lets Keep tell the least recently used folder.
  it->second.used = ++clock_;
  return it->second.fd;
}

// Takes ownership of fd; a negative one is handed back and not stored. A descriptor returned here
// or by Find stays open only until a later Keep replaces or evicts it, so it must not be held
// across such calls.
int OpenFolders::Keep(const std::string& name, int fd) {
  if (fd < 0) return fd;
  auto it = fds_.find(name);
  if (it != fds_.end()) {
    ::close(it->second.fd);
    it->second = {fd, ++clock_};
    return fd;
  }
  // Replacing a known name returned above, so only a new name can push out the folder unused for
  // longest.
  if (fds_.size() >= kMax) {
    auto oldest = std::min_element(fds_.begin(), fds_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    ::close(oldest->second.fd);
    fds_.erase(oldest);
  }
  fds_.emplace(name, Kept{fd, ++clock_});
  return fd;
}

dos::Status ReadWithCrc(const File& file, std::uint64_t offset, std::uint64_t length,
                        std::uint32_t* crc, const ChunkSink& each) {
  constexpr std::uint64_t kChunk = 1 << 20;
  std::vector<unsigned char> buf(static_cast<std::size_t>(std::min(length, kChunk)));
  std::uint32_t c = 0;
  for (std::uint64_t done = 0; done < length;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, buf.size()));
    dos::Status s = file.ReadAt(offset + done, buf.data(), n);
    // The callback sees each chunk before it enters the CRC, and its failure stops the reading.
    // crc is written only on full success.
    if (s.ok() && each) s = each(buf.data(), n);
    if (!s.ok()) return s;
    c = static_cast<std::uint32_t>(libdeflate_crc32(c, buf.data(), n));
    done += n;
  }
  *crc = c;
  return dos::Status::Ok();
}

void ReserveDescriptors(std::uint64_t count) {
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < count) {
    struct rlimit raised = lim;
    // Only the soft limit is raised, up to the hard one: for count 4096, soft 1024 and hard 2048
    // it becomes 2048.
    raised.rlim_cur = lim.rlim_max == RLIM_INFINITY ? count : std::min<rlim_t>(count, lim.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  std::uint64_t room =
      lim.rlim_cur == RLIM_INFINITY ? count : std::min<std::uint64_t>(count, lim.rlim_cur);
  // A descriptor at the top (the lowest free one from there: nothing open is
  // touched) grows the table to hold them all.
  int any = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (any >= 0 && room > 0) {
    // Descriptors count from 0, so the highest allowed is room - 1, 2047 in that case.
    int top = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(room - 1));
    if (top >= 0) ::close(top);
  }
  if (any >= 0) ::close(any);
}

// Syncing a folder makes the names created or renamed in it durable, which syncing the files alone
// does not promise.
dos::Status SyncDirectory(const std::string& dir) {
  File f;
  dos::Status s = File::Open(dir, O_RDONLY | O_DIRECTORY, &f);
  if (s.ok()) s = f.Sync();
  return s;
}

std::string ParentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  // "a.zip" gives ".", "/a.zip" gives "/" and "x/a.zip" gives "x", so the result is never empty
  // for a path without leading double slashes.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace archive
