// Streams the decoded content of one entry's compressed data, checking it
// against the CRC-32 and size the archive records. Memory stays bounded
// whatever the entry's size.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"

namespace archive {

/// Receives decoded bytes in order; a failed status stops the decoding.
using Sink = std::function<dos::Status(const unsigned char* data, std::size_t size)>;

/// What a stream is expected to decode to.
struct EncodedStream {
  std::uint64_t offset = 0;  ///< file position of the compressed data
  std::uint64_t csize = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t usize = 0;
};

/// Whether entries stored with `method` can be decoded.
bool CanDecode(std::uint16_t method);

/// Human-readable name of a compression method, for messages.
const char* MethodName(std::uint16_t method);

/// Why an entry is refused whose stream asks for a larger window (the
/// history a decoder maps) than its size can need, or than 256 MiB.
inline constexpr char kWindowTooLarge[] = "window larger than the entry can need";

/// Decodes the stream, feeding `sink`; kIoError when the data is corrupt or
/// its CRC-32 or size differs from `stream`, or when its window is refused
/// (message kWindowTooLarge).
dos::Status DecodeStream(const File& file, const EncodedStream& stream, const Sink& sink);
/// The same through a window, for streams read one after another: the data
/// of many small entries comes in one read.
dos::Status DecodeStream(FileWindow* file, const EncodedStream& stream, const Sink& sink);

}  // namespace archive
