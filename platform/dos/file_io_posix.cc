/*
 * Carries out file operations with POSIX calls on plain descriptors and turns a failed call's
 * errno into a Status through FromErrno. Reads and writes give their own offset, so the object
 * keeps no state between calls and a handle's file position plays no part. TheFileIo chooses on
 * every call between an installed replacement and the one static host object, so a handle must go
 * back to the object that opened it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/file_io.h"

namespace dos {

namespace {

class Posix final : public FileIo {
 public:
  Status Create(const std::string& path) override {
    // O_EXCL makes a path that already exists fail with EEXIST, which counts as success here, so
    // its contents stay untouched.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Status::Ok() : FromErrno(errno, "create " + path);
    return close(fd) == 0 ? Status::Ok() : FromErrno(errno, "create " + path);
  }

  Status Open(const std::string& path, Access access, int* handle) override {
    int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, "open " + path);
    struct stat st;
    // Root passes the kernel's permission check, so the owner's write bit is tested here: mode
    // 0444 refuses kWrite and kReadWrite, 0644 passes.
    if (access != Access::kRead && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR) == 0) {
      close(fd);
      return Status::Error(Condition::kAccessDenied, "open " + path + ": read-only file");
    }
    *handle = fd;
    return Status::Ok();
  }

  Status Read(int handle, std::uint64_t offset, char* buffer, std::size_t size,
              std::size_t* got) override {
    ssize_t n;
    do {
      n = pread(handle, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    *got = n < 0 ? 0 : static_cast<std::size_t>(n);
    return n < 0 ? FromErrno(errno, "read") : Status::Ok();
  }

  Status Write(int handle, std::uint64_t offset, std::string_view bytes,
               std::size_t* written) override {
    *written = 0;
    // Goes on after a short write: with 4 of 10 bytes taken, the next call sends 6 at offset + 4.
    while (*written < bytes.size()) {
      ssize_t n = pwrite(handle, bytes.data() + *written, bytes.size() - *written,
                         static_cast<off_t>(offset + *written));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FromErrno(errno, "write");
      if (n == 0) break;
      *written += static_cast<std::size_t>(n);
    }
    return Status::Ok();
  }

  Status Truncate(int handle, std::uint64_t size) override {
    return ftruncate(handle, static_cast<off_t>(size)) == 0 ? Status::Ok()
                                                            : FromErrno(errno, "truncate");
  }

  Status Size(int handle, std::uint64_t* size) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return FromErrno(errno, "size");
    *size = static_cast<std::uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status Close(int handle) override {
    return close(handle) == 0 ? Status::Ok() : FromErrno(errno, "close");
  }

  Status Remove(const std::string& path) override {
    return unlink(path.c_str()) == 0 ? Status::Ok() : FromErrno(errno, "delete " + path);
  }
};

// Borrowed, not owned: an installed object must outlive its use here.
FileIo* g_installed = nullptr;

}  // namespace

FileIo& PosixFileIo() {
  static Posix posix;
  return posix;
}

FileIo& TheFileIo() { return g_installed != nullptr ? *g_installed : PosixFileIo(); }

void SetFileIo(FileIo* io) { g_installed = io; }

}  // namespace dos
