// A host file descriptor with whole-buffer reads and writes, reporting host
// errors as DOS conditions. Owns the descriptor; closes it when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace archive {

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  /// Opens `path` with open(2) `flags` (O_CLOEXEC added) and `mode`.
  static dos::Status Open(const std::string& path, int flags, File* out, int mode = 0666);
  /// Opens an existing regular file for reading. Anything else (a FIFO, a
  /// device, a folder) is refused without blocking on it.
  static dos::Status OpenRegular(const std::string& path, File* out);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  /// Reads exactly `n` bytes at `offset`; a short file is kIoError.
  dos::Status ReadAt(std::uint64_t offset, void* buf, std::size_t n) const;
  /// Writes all of `n` bytes at `offset`.
  dos::Status WriteAt(std::uint64_t offset, const void* buf, std::size_t n);
  /// The file's current length.
  dos::Status Size(std::uint64_t* size) const;
  /// Flushes data and metadata to the device.
  dos::Status Sync();
  /// Closes now, reporting a deferred write error.
  dos::Status Close();

 private:
  int fd_ = -1;
};

/// Reads of a file that mostly follow one another, served from one window
/// (at least 256 KiB, at most 1 MiB, filled anew by a read that begins
/// shortly after it): the records and streams of an archive of small entries
/// are read with one read for many of them, not one each.
class FileWindow {
 public:
  explicit FileWindow(const File& file) : file_(file) {}
  /// Reads exactly `n` bytes at `offset`, as File::ReadAt.
  dos::Status ReadAt(std::uint64_t offset, void* buf, std::size_t n);

 private:
  const File& file_;
  std::vector<unsigned char> window_;
  std::uint64_t at_ = 0;  // where window_ begins in the file
};

/// Folders of a work folder held open by their relative names, so that the
/// files of a few folders, in any order, find theirs with one look-up each;
/// at most kMax at a time, the one used longest ago closed as others come
/// (a folder's parent, used to open each of its children, stays). Closes
/// them all when destroyed.
class OpenFolders {
 public:
  static constexpr std::size_t kMax = 64;
  OpenFolders() = default;
  OpenFolders(const OpenFolders&) = delete;
  OpenFolders& operator=(const OpenFolders&) = delete;
  ~OpenFolders();

  /// The descriptor kept for `name`; -1 when none is.
  int Find(const std::string& name);
  /// Keeps `fd` (owned from now on) for `name` and gives it back; -1 stays -1.
  int Keep(const std::string& name, int fd);

 private:
  struct Kept {
    int fd;
    std::uint64_t used;  // when last found or kept
  };
  std::map<std::string, Kept> fds_;
  std::uint64_t clock_ = 0;
};

/// Receives the bytes of a chunked read in order; a failed status stops it.
using ChunkSink = std::function<dos::Status(const unsigned char* data, std::size_t size)>;

/// Reads `length` bytes of `file` from `offset` in chunks of at most 1 MiB,
/// handing each to `each` (when set), and gives the CRC-32 of them all.
dos::Status ReadWithCrc(const File& file, std::uint64_t offset, std::uint64_t length,
                        std::uint32_t* crc, const ChunkSink& each = {});

/// Makes room for `count` descriptors at once: the soft limit raised towards
/// it within the hard one, and the process's table of descriptors grown to
/// the limit in one step. Call first in main, while the process has one
/// thread: a table that threads share grows only after every CPU has passed
/// a quiescent point, 20 ms or so each time it doubles (100 ms of waiting
/// for 4,000 files held open).
void ReserveDescriptors(std::uint64_t count);

/// fsync of a directory, so that a rename or unlink in it is durable.
dos::Status SyncDirectory(const std::string& dir);

/// The folder part of a host path ("." when it has none).
std::string ParentOf(const std::string& path);

}  // namespace archive
