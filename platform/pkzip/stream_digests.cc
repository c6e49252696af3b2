/*
 * Digests a byte range of a file and uses the result as the key for asking or telling BestStreams
 * about the stream there. DigestThrough does the reading; DigestOfRange wraps it with a window of
 * its own and turns a failed read into nullopt. IsRecordedBest and NoteBest return before reading
 * anything when the book is null or not open.
 */
#include "platform/pkzip/stream_digests.h"

#include <algorithm>
#include <vector>

#include "platform/archive/content_digest.h"

namespace archive {

std::optional<StreamDigest> DigestOfRange(const File& file, std::uint64_t offset,
                                          std::uint64_t length) {
  FileWindow window(file);
  StreamDigest digest;
  if (!DigestThrough(&window, offset, length, &digest).ok()) return std::nullopt;
  return digest;
}

dos::Status DigestThrough(FileWindow* file, std::uint64_t offset, std::uint64_t length,
                          StreamDigest* out) {
  ContentDigest digest;
  // At most 64 KiB is held at once. A length of 0 gives an empty buffer and skips the loop, so the
  // result is the digest of no bytes.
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
  // A failed read counts as not recorded rather than as an error.
  return DigestThrough(file, offset, length, &digest).ok() && book->IsBest(digest, method, effort);
}

void NoteBest(BestStreams* book, const File& file, std::uint64_t offset, std::uint64_t length,
              int method, Effort effort) {
  if (book == nullptr || !book->open()) return;
  std::optional<StreamDigest> digest = DigestOfRange(file, offset, length);
  if (digest) book->Note(*digest, method, effort);
}

}  // namespace archive
