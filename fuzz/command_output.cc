// A command's output on the screen, any bytes in any chunks: the teletype
// with the plain-text transcript of a console without a screen watching it.
// The first byte of each chunk says how long the chunk is and whether the
// transcript is taken after it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/runtime/plain_text.h"
#include "src/runtime/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  klampakt::Screen screen;
  std::string out;
  klampakt::PlainText transcript(screen.display(),
                                 [&out](std::string_view bytes) { out += bytes; });
  screen.SetTranscript(&transcript);
  screen.SetWindow(12, 24);
  screen.Locate(20, 1);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const auto head = static_cast<std::uint8_t>(input.front());
    input.remove_prefix(1);
    const std::size_t length = std::min<std::size_t>(head & 0x7F, input.size());
    screen.Teletype(input.substr(0, length));
    input.remove_prefix(length);
    if (head & 0x80) transcript.Flush();
  }
  transcript.Finish();
  // Plain text: no escape byte ever, and every line ended.
  if (out.find('\x1b') != std::string::npos) __builtin_trap();
  if (!out.empty() && out.back() != '\n') __builtin_trap();
  return 0;
}
