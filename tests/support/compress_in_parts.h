// An entry compressed the way pkzip does it, on one thread: cut into parts,
// each with the preceding window as history, joined at the bit into one
// Deflate stream. For tests of the engine and the benchmark beside zopfli.
// The includer links klampakt_pkzip_lib.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/pkzip/deflate_engine.h"

namespace klampakt_test {

/// The whole stream for data[0, size); empty data makes one empty last part.
inline std::vector<unsigned char> CompressInParts(archive::Effort effort, const unsigned char* data,
                                                  std::size_t size) {
  archive::StreamJoiner joiner;
  std::vector<unsigned char> out;
  std::size_t part = archive::PartSize(size);
  for (std::size_t at = 0; at < size || at == 0; at += part) {
    std::size_t len = std::min(part, size - at), history = std::min(at, archive::kWindow);
    joiner.Append(archive::CompressPart(effort, data + at - history, history, history + len,
                                        at + len == size));
    std::vector<unsigned char> bytes = joiner.TakeWholeBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (size == 0) break;
  }
  std::vector<unsigned char> rest = joiner.Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace klampakt_test
