#include "src/runtime/console.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/console/host.h"
#include "platform/console/session.h"
#include "platform/console/standard_input.h"
#include "platform/console/timer.h"
#include "src/runtime/fatal_report.h"
#include "src/runtime/number.h"
#include "src/runtime/pause_clock.h"
#include "src/runtime/plain_text.h"
#include "src/runtime/quit_request.h"
#include "src/runtime/screen.h"
#include "src/runtime/step.h"

namespace klampakt {
namespace {

using console::Clock;
using Wake = console::Keyboard::Wake;

std::unique_ptr<console::Session> g_session;
// Without a session, what the screen shows goes to standard output as text.
std::unique_ptr<PlainText> g_plain;

void WriteStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Long enough for the keys of a burst (a key-repeat, the rest of what was
// typed while the report came up) to arrive before the buffer is emptied.
constexpr std::chrono::milliseconds kKeyPromptDelay{300};

Clock::duration TicksToDuration(int ticks) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(ticks / console::kTicksPerSecond));
}

class TerminalReportConsole final : public ReportConsole {
 public:
  bool StdoutIsTerminal() override { return !Headless() && console::StdoutIsTerminal(); }
  void WriteStdout(std::string_view bytes) override {
    // The report begins with its own line end.
    if (g_plain) g_plain->LineEnded();
    headless_.WriteStdout(bytes);
  }
  bool StdioIsConsole() override { return klampakt::StdioIsConsole(); }
  void KeyPrompt() override { klampakt::KeyPrompt(); }

 private:
  HeadlessReportConsole headless_;
};

}  // namespace

void StartConsole() {
  console::OpenMissingStandardStreams();
  console::SurviveBrokenPipes();
  g_session = console::Session::Open(TheScreen().display());
  if (g_session) {
    SetFrameHook([] { g_session->Draw(); });
  } else {
    g_plain = std::make_unique<PlainText>(TheScreen().display(), WriteStandardOutput);
    TheScreen().SetTranscript(g_plain.get());
  }
}

bool Headless() { return g_session == nullptr; }

bool StdioIsConsole() { return console::StdioIsTerminal(); }

void ArmQuitKey() {
  if (g_session) g_session->keyboard().ArmQuitKey();
}

void PresentScreen() {
  if (g_session) g_session->Draw();
  if (g_plain) g_plain->Flush();
}

void FinishConsole() {
  if (g_plain) {
    g_plain->Finish();
    TheScreen().SetTranscript(nullptr);
    g_plain.reset();
  }
  if (!g_session) return;
  const Screen& s = TheScreen();
  g_session->Finish(s.row(), s.col());
  SetFrameHook(nullptr);
  g_session.reset();
}

console::Keyboard* TheKeyboard() { return g_session ? &g_session->keyboard() : nullptr; }

int SecondsToTicks(int seconds) { return NearestWhole(18.0L * seconds + seconds / 5.0L); }

void Sleep(int seconds) {
  PauseClock& clock = ThePauseClock();
  const Clock::time_point start = clock.Now();
  const Clock::time_point deadline = start + TicksToDuration(SecondsToTicks(seconds));
  if (!g_session) {
    PresentScreen();
    clock.SleepUntil(deadline);
    return;
  }
  g_session->Draw();
  // Only keys pressed after the pause began end it; they stay in the buffer.
  if (g_session->WaitForKey(deadline, start) == Wake::kGone) clock.SleepUntil(deadline);
}

console::Key ReadKey() {
  for (;;) {
    if (std::optional<console::TimedKey> key = g_session->keyboard().TakeKey()) return key->key;
    g_session->Draw();
    const Wake wake = g_session->WaitForKey(Clock::time_point::max());
    if (wake == Wake::kQuit) {
      HoldQuitRequest();
    } else if (wake == Wake::kGone) {
      // No key will come: as at the end of redirected input, Ctrl+Break.
      return console::Key{console::KeyCode::kCtrlBreak};
    }
  }
}

UserWait::UserWait() {
  if (g_session) g_session->SetWaiting(true);
}

UserWait::~UserWait() {
  if (g_session) g_session->SetWaiting(false);
}

void FlushKeyboard() {
  if (g_session) g_session->keyboard().Flush();
}

void Bell() {
  if (g_session) console::SoundBell(g_session->tty_fd());
}

InputLine ReadInputLine(std::string* line) {
  PresentScreen();
  const console::InputLineEnd end = console::ReadStandardInputLine(line);
  // The terminal echoed the line and its Enter: our line ends with it.
  if (end == console::InputLineEnd::kEnter && console::StdioIsTerminal() && g_plain) {
    g_plain->LineEnded();
  }
  switch (end) {
    case console::InputLineEnd::kEnter: return InputLine::kLine;
    case console::InputLineEnd::kCtrlC: return InputLine::kCtrlC;
    default: return InputLine::kCtrlBreak;
  }
}

void KeyPrompt() {
  if (!StdioIsConsole()) return;
  if (!g_session) {
    // A terminal that cannot be drawn on: the prompt as plain text.
    if (g_plain) g_plain->LineEnded();
    WriteStandardOutput("\r\nHit any key to return to system");
    std::this_thread::sleep_for(kKeyPromptDelay);
    console::WaitForKeyOnStandardInput();
    WriteStandardOutput("\r\n");
    return;
  }
  Screen& s = TheScreen();
  s.Teletype("\r\nHit any key to return to system");
  g_session->Draw();
  std::this_thread::sleep_for(kKeyPromptDelay);
  console::Keyboard& keyboard = g_session->keyboard();
  keyboard.Flush();
  TakeQuitRequest();  // an F10 already pressed is emptied with the buffer
  {
    UserWait wait;
    g_session->Draw();
    // F10 arrives as a quit request while the quit key is armed: it counts
    // as a key here too, and is left for program end.
    if (g_session->WaitForKey(Clock::time_point::max()) == Wake::kKey) keyboard.TakeKey();
  }
  s.Teletype("\r\n");
  g_session->Draw();
}

ReportConsole& TheReportConsole() {
  static TerminalReportConsole console;
  return console;
}

}  // namespace klampakt
