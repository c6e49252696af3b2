// The host's file services behind one small interface, so that the program's
// files (and anyone else) can be tested against a full disk, a refused write
// or a denied open: tests install a fault-injecting FileIo over the real one.
// Every error comes back as a DOS condition (through FromErrno).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace dos {

enum class Access { kRead, kWrite, kReadWrite };

class FileIo {
 public:
  virtual ~FileIo() = default;

  /// Creates an empty file with normal attributes; an existing file is left as it is.
  virtual Status Create(const std::string& path) = 0;
  /// Opens an existing file. A file its owner may not write (DOS's read-only
  /// attribute) refuses write access to everyone, root included.
  virtual Status Open(const std::string& path, Access access, int* handle) = 0;
  /// Reads up to `size` bytes at `offset`; *got is 0 only at the end of the file.
  virtual Status Read(int handle, std::uint64_t offset, char* buffer, std::size_t size,
                      std::size_t* got) = 0;
  /// Writes `bytes` at `offset`. *written is what the host took, also on
  /// failure; OK with *written short of the size is a write done in part.
  virtual Status Write(int handle, std::uint64_t offset, std::string_view bytes,
                       std::size_t* written) = 0;
  virtual Status Truncate(int handle, std::uint64_t size) = 0;
  virtual Status Size(int handle, std::uint64_t* size) = 0;
  virtual Status Close(int handle) = 0;
  virtual Status Remove(const std::string& path) = 0;
};

/// The host's own file services.
FileIo& PosixFileIo();

/// The file services in use: the host's own unless a test installed others.
FileIo& TheFileIo();
/// Installs `io` (nullptr: the host's own again). REQUIRES: no file open.
void SetFileIo(FileIo* io);

}  // namespace dos
