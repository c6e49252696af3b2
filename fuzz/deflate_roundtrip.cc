// Compresses arbitrary input with our encoder, as one part and as three
// parts joined at the bit (each with the bytes before as history, blocks
// meeting at a seam perhaps joined into one), and inflates both with zlib:
// the bytes must come back exactly.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/deflate/encoder.h"
#include "platform/deflate/stream_joiner.h"

namespace {

void CheckInflatesTo(const std::vector<unsigned char>& stream, const std::uint8_t* data,
                     std::size_t size) {
  std::vector<unsigned char> out(size + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&z, Z_FINISH);
  std::size_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  if (r != Z_STREAM_END || got != size || !std::equal(data, data + size, out.begin())) std::abort();
}

std::vector<unsigned char> Joined(const std::vector<flate::Stream>& parts) {
  flate::StreamJoiner joiner;
  std::vector<unsigned char> out;
  for (const flate::Stream& p : parts) {
    joiner.Append(p);
    std::vector<unsigned char> bytes = joiner.TakeWholeBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  std::vector<unsigned char> rest = joiner.Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  flate::EncodeOptions options;
  options.max_passes = 3;  // the passes change the parse, not what makes a stream valid
  CheckInflatesTo(Joined({flate::Encode(data, 0, size, true, options)}), data, size);
  if (size >= 3) {
    // Cuts the input chooses, so every seam position and bit offset is reached.
    std::size_t cut1 = 1 + data[0] * (size - 2) / 256;
    std::size_t cut2 = cut1 + 1 + data[1] * (size - cut1 - 1) / 256;
    std::vector<flate::Stream> parts;
    std::size_t begin = 0;
    for (std::size_t end : {cut1, cut2, size}) {
      std::size_t history = std::min<std::size_t>(begin, 32768);
      parts.push_back(flate::Encode(data + begin - history, history, history + end - begin,
                                    end == size, options));
      begin = end;
    }
    CheckInflatesTo(Joined(parts), data, size);
  }
  return 0;
}
