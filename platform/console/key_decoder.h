// Bytes from a terminal to PC keys: a pure, table-driven state machine. It
// knows the forms xterm, VTE and the Linux console send for function keys,
// cursor keys, the editing keys and their modifiers; UTF-8 text comes back as
// code page 437 characters where the code page has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keys.h"

namespace console {

class KeyDecoder {
 public:
  /// How long a lone ESC (or an unfinished sequence) waits for more bytes.
  static constexpr std::chrono::milliseconds kEscapeTimeout{50};

  /// Decodes `bytes`, appending finished keys to `out`. Bytes of an
  /// unfinished sequence are kept for the next call.
  void Feed(std::string_view bytes, std::vector<Key>* out);
  /// True while bytes of an unfinished sequence are held.
  bool Pending() const { return !pending_.empty(); }
  /// No further byte came in time: the held bytes become keys (a lone ESC is
  /// Esc, ESC + letter Alt+letter).
  void Timeout(std::vector<Key>* out);

 private:
  std::string pending_;
};

}  // namespace console
