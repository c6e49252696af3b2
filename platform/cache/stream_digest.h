// XXH3-128 of a stretch of a file: what a compressed stream is known by.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace cache {

using Digest = std::array<unsigned char, 16>;

/// The digest of bytes [offset, offset + length) of `fd`; none when they
/// cannot all be read.
std::optional<Digest> DigestOfRange(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace cache
