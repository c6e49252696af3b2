// The ZIP reader over any bytes: the directory, every local header, every
// extra field read, and every entry decoded by its method's decoder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/zip/entry_decoder.h"
#include "platform/zip/host_file.h"
#include "platform/zip/zip_layout.h"

namespace {

// The reader takes a file; an anonymous memory file costs no disk.
archive::File InMemory(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("zip", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  archive::File file(fd);
  if (size > 0 && !file.WriteAt(0, data, size).ok()) std::abort();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  archive::File file = InMemory(data, size);
  archive::Layout layout;
  if (!archive::ReadLayout(file, &layout).ok()) return 0;
  for (const archive::CentralEntry& entry : layout.entries) {
    archive::ExtendedMtime(entry.extra());
    archive::HasLinkTarget(entry.extra());
    archive::LocalEntry local;
    if (!archive::ReadLocal(file, layout, entry, &local).ok()) continue;
    archive::ExtendedMtime(local.extra());
    if (entry.encrypted() || !archive::CanDecode(entry.method())) continue;
    archive::EncodedStream stream{local.data_offset(), entry.csize, entry.method(), entry.crc(),
                                  entry.usize};
    std::uint64_t total = 0;
    archive::DecodeStream(file, stream, [&](const unsigned char*, std::size_t n) {
      total += n;
      // The decoder stops at the recorded size; it must never pass it.
      if (total > entry.usize) std::abort();
      return dos::Status::Ok();
    });
  }
  return 0;
}
