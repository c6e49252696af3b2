// Key bytes from a terminal, whatever they are: the keys must not depend on
// how the bytes were cut into reads, no byte may make more than one key,
// and a timeout leaves nothing held.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the reads are cut: every (it + 1)th byte.
  const std::size_t step = data[0] + std::size_t{1};
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  console::KeyDecoder whole, pieces;
  std::vector<console::Key> at_once, in_reads;
  whole.Feed(bytes, &at_once);
  for (std::size_t at = 0; at < bytes.size(); at += step)
    pieces.Feed(bytes.substr(at, step), &in_reads);
  if (at_once != in_reads || whole.Pending() != pieces.Pending()) std::abort();
  whole.Timeout(&at_once);
  if (whole.Pending() || at_once.size() > bytes.size()) std::abort();
  return 0;
}
