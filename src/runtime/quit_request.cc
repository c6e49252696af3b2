/*
 * Moves a quit request between the console's event bits and a held flag, so that the step
 * boundary, which looks at the bits alone, ends the program only at the right moment.
 */
#include "src/runtime/quit_request.h"

#include "platform/console/events.h"
#include "src/runtime/fatal.h"

namespace klampakt {
namespace {

bool g_quit_held = false;

bool QuitPending() { return (console::PendingEvents() & console::kQuitRequested) != 0; }

}  // namespace

void EndOnQuitRequest() {
  if (!QuitPending()) return;
  console::ClearEvent(console::kQuitRequested);
  throw ProgramEnd{};
}

void HoldQuitRequest() {
  console::ClearEvent(console::kQuitRequested);
  g_quit_held = true;
}

bool TakeQuitRequest() {
  const bool quit = QuitPending() || g_quit_held;
  console::ClearEvent(console::kQuitRequested);
  g_quit_held = false;
  return quit;
}

void FinishStepBeforeQuit(const std::function<void()>& step) {
  const bool quit = TakeQuitRequest();
  step();
  // Skipped when the step throws: the request is then dropped.
  if (quit) console::PostEvent(console::kQuitRequested);
}

}  // namespace klampakt
