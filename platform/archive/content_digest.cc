/*
 * Hashes content piece by piece with XXH3-128, and reads a file so that one pass feeds both its
 * CRC-32 and its digest.
 */
#include "platform/archive/content_digest.h"

#include <xxhash.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace archive {

struct ContentDigest::State {
  XXH3_state_t* xxh = XXH3_createState();
  ~State() { XXH3_freeState(xxh); }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
  if (state_->xxh == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state_->xxh);
}

// Defined here because unique_ptr needs the complete State to delete it.
ContentDigest::~ContentDigest() = default;

void ContentDigest::Add(const unsigned char* data, std::size_t size) {
  XXH3_128bits_update(state_->xxh, data, size);
}

Digest ContentDigest::Value() const {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so digests compare equal across hosts. Taking it
  // leaves the state unchanged, and Add may continue.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  Digest out;
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), out.begin());
  return out;
}

dos::Status ReadContent(const File& file, std::uint64_t size, std::uint32_t* crc, Digest* digest) {
  ContentDigest d;
  dos::Status s = ReadWithCrc(file, 0, size, crc, [&d](const unsigned char* data, std::size_t n) {
    d.Add(data, n);
    return dos::Status::Ok();
  });
  // On a failed read `digest` keeps its old value.
  if (s.ok()) *digest = d.Value();
  return s;
}

}  // namespace archive
