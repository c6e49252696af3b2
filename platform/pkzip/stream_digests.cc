#include "platform/pkzip/stream_digests.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/archive/content_digest.h"

namespace archive {

std::optional<StreamDigest> DigestOfRange(int fd, std::uint64_t offset, std::uint64_t length) {
  ContentDigest digest;
  std::vector<unsigned char> buf(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  while (length > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size()));
    ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    digest.Add(buf.data(), static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
  return digest.Value();
}

dos::Status DigestThrough(FileWindow* file, std::uint64_t offset, std::uint64_t length,
                          StreamDigest* out) {
  ContentDigest digest;
  std::vector<unsigned char> buf(
      static_cast<std::size_t>(std::min<std::uint64_t>(length, 64 << 10)));
  for (std::uint64_t done = 0; done < length;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, buf.size()));
    dos::Status s = file->ReadAt(offset + done, buf.data(), n);
    if (!s.ok()) return s;
    digest.Add(buf.data(), n);
    done += n;
  }
  *out = digest.Value();
  return dos::Status::Ok();
}

bool IsRecordedBest(BestStreams* book, FileWindow* file, std::uint64_t offset, std::uint64_t length,
                    int method, Effort effort) {
  if (book == nullptr || !book->open()) return false;
  StreamDigest digest;
  return DigestThrough(file, offset, length, &digest).ok() && book->IsBest(digest, method, effort);
}

void NoteBest(BestStreams* book, int fd, std::uint64_t offset, std::uint64_t length, int method,
              Effort effort) {
  if (book == nullptr || !book->open()) return;
  std::optional<StreamDigest> digest = DigestOfRange(fd, offset, length);
  if (digest) book->Note(*digest, method, effort);
}

}  // namespace archive
