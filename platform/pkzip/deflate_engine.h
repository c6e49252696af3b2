// Deflate at the chosen effort for one part of an entry. An entry is cut into
// parts (PartSize) that are compressed independently, each with the
// preceding 32 KiB as history, and joined at the bit into one stream, so
// parts can run on all cores while memory stays bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/archive/effort.h"
#include "platform/deflate/encoder.h"
#include "platform/deflate/stream_joiner.h"

namespace archive {

/// The largest part; entries are cut by PartSize.
inline constexpr std::size_t kPartSize = 512 * 1024;
inline constexpr std::size_t kWindow = 32768;

/// The part length for an entry of `size` bytes: from the size alone, so
/// the stream never depends on the number of threads; small enough that a
/// large entry has parts for eight cores.
std::size_t PartSize(std::uint64_t size);

/// A piece of a Deflate bit stream: `bits` bits, least significant first.
using BitStream = flate::Stream;
using StreamJoiner = flate::StreamJoiner;

/// Compresses data[history, size) with data[0, history) as what came before.
/// `last` marks the final part of the entry. Never fails; a stream that does
/// not beat the part's own size is still returned (the caller compares).
BitStream CompressPart(Effort effort, const unsigned char* data, std::size_t history,
                       std::size_t size, bool last);

}  // namespace archive
