// A small program on the console, run by session_test in a pseudo-terminal:
// it draws a fixed display, then shows each key it takes on row 5 until one
// of its command keys ends it in one of the ways a program can end.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/console/session.h"

namespace {

void Put(console::TextDisplay& d, int row, int col, const std::string& text, std::uint8_t attr) {
  for (char c : text) d.at(row, col++) = {static_cast<std::uint8_t>(c), attr};
}

}  // namespace

int main(int argc, char** argv) {
  const bool armed = argc > 1 && std::string(argv[1]) == "armed";
  console::TextDisplay d;
  Put(d, 1, 1, "Hello", 0x1E);
  d.at(2, 1) = {0x01, 0x07};
  d.at(2, 2) = {0xDB, 0x04};
  Put(d, 3, 1, "Blink", 0x8F);
  d.cursor = console::CursorShape::kUnderline;
  d.cursor_row = 18;
  d.cursor_col = 10;
  auto session = console::Session::Open(d);
  if (!session) {
    std::puts("headless");
    return 0;
  }
  if (armed) session->keyboard().ArmQuitKey();
  session->Draw();
  for (;;) {
    const auto wake = session->WaitForKey(console::Clock::time_point::max());
    if (wake == console::Keyboard::Wake::kQuit || wake == console::Keyboard::Wake::kGone) {
      session->Finish(21, 1);
      return 0;
    }
    const console::Key key = session->keyboard().TakeKey()->key;
    if (key.code == console::KeyCode::kChar && key.mods == 0) {
      switch (key.ch) {
        case 'q': session->Finish(20, 5); return 0;
        case 's': raise(SIGSEGV); break;
        case 'x': throw std::runtime_error("uncaught");
        case 'e': std::exit(0);
        case 'i': d.cursor = console::CursorShape::kHalfBlock; break;
        case 'h': d.cursor = console::CursorShape::kHidden; break;
      }
    }
    char line[40];
    std::snprintf(line, sizeof line, "key %d ch %d mods %d   ", static_cast<int>(key.code), key.ch,
                  key.mods);
    Put(d, 5, 1, line, 0x07);
    session->Draw();
  }
}
