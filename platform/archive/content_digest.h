// The strong digest (XXH3-128) that proves a file's content: pkunzip records
// it for each file it extracts, and the archivers take or delete a file only
// when it still has it. A size and CRC-32 alone are easily kept by an edit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"

namespace archive {

/// A digest in its 16 bytes, as held for each recorded file.
using Digest = std::array<unsigned char, 16>;

class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  void Add(const unsigned char* data, std::size_t size);
  /// The digest of the bytes added so far.
  Digest Value() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Reads the first `size` bytes of `file` once, giving their CRC-32 and digest.
dos::Status ReadContent(const File& file, std::uint64_t size, std::uint32_t* crc, Digest* digest);

}  // namespace archive
