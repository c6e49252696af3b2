#include "platform/archive/content_digest.h"

#include <xxhash.h>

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

ContentDigest::~ContentDigest() = default;

void ContentDigest::Add(const unsigned char* data, std::size_t size) {
  XXH3_128bits_update(state_->xxh, data, size);
}

std::string ContentDigest::Hex() const {
  static const char kHex[] = "0123456789abcdef";
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  std::string out;
  for (unsigned char b : canonical.digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

dos::Status ReadContent(const File& file, std::uint64_t size, std::uint32_t* crc,
                        std::string* digest) {
  ContentDigest d;
  dos::Status s = ReadWithCrc(file, 0, size, crc, [&d](const unsigned char* data, std::size_t n) {
    d.Add(data, n);
    return dos::Status::Ok();
  });
  if (s.ok()) *digest = d.Hex();
  return s;
}

}  // namespace archive
