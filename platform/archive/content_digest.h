// The strong digest (XXH3-128) that proves a file's content: pkunzip records
// it for each file it extracts, and the archivers take or delete a file only
// when it still has it. A size and CRC-32 alone are easily kept by an edit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"

namespace archive {

class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  void Add(const unsigned char* data, std::size_t size);
  /// 32 lower-case hex digits of the bytes added so far.
  std::string Hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Reads the first `size` bytes of `file` once, giving their CRC-32 and digest.
dos::Status ReadContent(const File& file, std::uint64_t size, std::uint32_t* crc,
                        std::string* digest);

}  // namespace archive
