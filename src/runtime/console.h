// The program's console over platform/console: the screen model shown on the
// terminal, or written out as plain text on standard output when there is
// no terminal to draw on (headless); the keyboard buffer, the quit key, the
// system timer, the pause and the key prompt.
#pragma once

#include <string>

#include "platform/console/keys.h"

namespace console {
class Keyboard;
}

namespace klampakt {

class ReportConsole;

/// Starts the console: the controlling terminal in raw mode with its
/// restore on every way out, or headless when there is no terminal or it
/// cannot be drawn on (TERM unset, empty or "dumb").
void StartConsole();
/// True when the screen is not drawn but written out as plain text.
bool Headless();
/// True when standard input and standard output are both a terminal.
bool StdioIsConsole();
/// From here on F10 becomes a quit request instead of a key.
void ArmQuitKey();
/// Draws the screen model now (before waiting, before a command, at the
/// end); headless, writes out the rows that changed.
void PresentScreen();
/// Program end's console part: terminal restored, cursor shown at the print
/// position in its starting shape. Safe to call more than once.
void FinishConsole();

/// The keyboard while the console is on a terminal; nullptr when headless.
console::Keyboard* TheKeyboard();

/// Seconds to 18.2 Hz ticks: 18 x s plus s / 5 to the nearest whole.
int SecondsToTicks(int seconds);
/// Waits `seconds` worth of ticks on ThePauseClock(); a key pressed after the
/// wait began ends it at once and stays in the keyboard buffer; F10 ends it
/// as a quit request. Headless: just waits.
void Sleep(int seconds);

/// The next key from the keyboard buffer, waiting for one with the screen
/// drawn. REQUIRES: !Headless(). A quit request that arrives meanwhile is
/// held (quit_request.h) and the wait goes on. Once the terminal is gone
/// (hung up), Ctrl+Break.
console::Key ReadKey();
/// While one lives the program waits for the user, for a line or a key;
/// a terminal too small for the screen says so in its notice. Held across
/// every key of a line, so that typing redraws only what changes.
class UserWait {
 public:
  UserWait();
  ~UserWait();
  UserWait(const UserWait&) = delete;
  UserWait& operator=(const UserWait&) = delete;
};

/// How a line read headless ended.
enum class InputLine { kLine, kCtrlC, kCtrlBreak };
/// Headless: one line from standard input into `line`, the screen written
/// out first. The end of input is Ctrl+Break; Ctrl+C and Ctrl+\ typed at a
/// terminal are Ctrl+C and Ctrl+Break. REQUIRES: Headless().
InputLine ReadInputLine(std::string* line);

/// Empties the keyboard buffer.
void FlushKeyboard();
/// Sounds the bell (a refused key at the line editor).
void Bell();

/// "Hit any key to return to system" after a fatal report or *Break*: only
/// when StdioIsConsole(); headless, on standard output, the key read from
/// standard input in raw mode.
void KeyPrompt();
/// Where the fatal report goes: onto the screen when standard output is the
/// terminal, else to standard output; the key prompt when StdioIsConsole().
ReportConsole& TheReportConsole();

}  // namespace klampakt
