// Deflate at the chosen effort for one part of an entry. An entry is cut into
// parts of kPartSize bytes that are compressed independently, each with the
// preceding 32 KiB as history, and joined into one stream, so parts can run
// on all cores while memory stays bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive {

inline constexpr std::size_t kPartSize = 1000000;  // zopfli's own master block size
inline constexpr std::size_t kWindow = 32768;

/// How hard pkzip works: -ex, -en, -ef, -es, -e0.
enum class Effort { kMaximum, kNormal, kFast, kSuperFast, kStore };

/// A piece of a Deflate bit stream: `bits` bits, least significant first.
struct BitStream {
  std::vector<unsigned char> bytes;
  std::uint64_t bits = 0;
};

/// Compresses data[history, size) with data[0, history) as what came before.
/// `last` marks the final part of the entry. Never fails; a stream that does
/// not beat the part's own size is still returned (the caller compares).
BitStream CompressPart(Effort effort, const unsigned char* data, std::size_t history,
                       std::size_t size, bool last);

/// Joins parts into whole bytes as they come, for streaming to a file.
class StreamJoiner {
 public:
  /// Appends `part`, after an empty stored block when the stream so far
  /// does not end on a byte.
  void Append(const BitStream& part);
  /// Moves out the whole bytes so far, keeping a partial last byte.
  std::vector<unsigned char> TakeWholeBytes();
  /// Moves out everything, padding the last byte with zero bits.
  std::vector<unsigned char> Finish();
  std::uint64_t bits() const { return bits_; }

 private:
  std::vector<unsigned char> buf_;
  std::uint64_t bits_ = 0;   // total bits appended
  std::uint64_t taken_ = 0;  // bytes already moved out
};

}  // namespace archive
