// The host's file services with faults on demand, installed for one test:
// a disk that takes only so many more bytes, and refusals of creates, opens
// (by access), reads, writes and deletes with a chosen DOS condition.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "platform/dos/file_io.h"

namespace klampakt_test {

class FaultyFileIo final : public dos::FileIo {
 public:
  FaultyFileIo() { dos::SetFileIo(this); }
  ~FaultyFileIo() override { dos::SetFileIo(nullptr); }

  std::optional<dos::Condition> create_error, read_error, write_error, remove_error;
  std::map<dos::Access, dos::Condition> open_denials;
  std::optional<std::size_t> disk_room;  ///< bytes the disk still takes
  std::vector<std::size_t> write_sizes;  ///< every write asked for

  dos::Status Create(const std::string& path) override {
    return create_error ? Injected(*create_error) : real_.Create(path);
  }
  dos::Status Open(const std::string& path, dos::Access access, int* handle) override {
    auto denial = open_denials.find(access);
    return denial != open_denials.end() ? Injected(denial->second)
                                        : real_.Open(path, access, handle);
  }
  dos::Status Read(int handle, std::uint64_t offset, char* buffer, std::size_t size,
                   std::size_t* got) override {
    if (read_error) return Injected(*read_error);
    return real_.Read(handle, offset, buffer, size, got);
  }
  dos::Status Write(int handle, std::uint64_t offset, std::string_view bytes,
                    std::size_t* written) override {
    write_sizes.push_back(bytes.size());
    *written = 0;
    if (write_error) return Injected(*write_error);
    if (disk_room && bytes.size() > *disk_room) bytes = bytes.substr(0, *disk_room);
    dos::Status s = real_.Write(handle, offset, bytes, written);
    if (disk_room) *disk_room -= *written;
    return s;
  }
  dos::Status Truncate(int handle, std::uint64_t size) override {
    return real_.Truncate(handle, size);
  }
  dos::Status Size(int handle, std::uint64_t* size) override { return real_.Size(handle, size); }
  dos::Status Close(int handle) override { return real_.Close(handle); }
  dos::Status Remove(const std::string& path) override {
    return remove_error ? Injected(*remove_error) : real_.Remove(path);
  }

 private:
  static dos::Status Injected(dos::Condition c) { return dos::Status::Error(c, "injected"); }
  dos::FileIo& real_ = dos::PosixFileIo();
};

}  // namespace klampakt_test
