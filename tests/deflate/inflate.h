// The two reference decoders the encoder's streams are checked with.
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace flate {

using Bytes = std::vector<unsigned char>;

inline std::string ZlibInflate(const Bytes& in, std::size_t size) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum, and 15 allows the
  // full 32768-byte window.
  inflateInit2(&z, -15);
  // The spare byte exposes a stream that yields one byte too many: the result is then longer than
  // `size` and compares unequal.
  std::string out(size + 1, '\0');
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : "<zlib: bad stream>";
}

inline std::string LibdeflateInflate(const Bytes& in, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size, '\0');
  std::size_t got = 0;
  // With `got` passed, output shorter than `size` still counts as success, so the string is cut to
  // it below.
  libdeflate_result r =
      libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), size, &got);
  libdeflate_free_decompressor(d);
  out.resize(got);
  return r == LIBDEFLATE_SUCCESS ? out : "<libdeflate: bad stream>";
}

}  // namespace flate
