#include "src/runtime/step.h"

#include "src/runtime/fatal.h"

namespace klampakt {
namespace {

void (*g_frame_hook)() = nullptr;

}  // namespace

void ServiceEvents() {
  const unsigned events = console::PendingEvents();
  if (events & console::kQuitRequested) {
    // Cleared so that the steps of program end itself do not end it again.
    console::ClearEvent(console::kQuitRequested);
    throw ProgramEnd{};
  }
  if (events & console::kFrameDue) {
    console::ClearEvent(console::kFrameDue);
    if (g_frame_hook != nullptr) g_frame_hook();
  }
}

void SetFrameHook(void (*hook)()) { g_frame_hook = hook; }

}  // namespace klampakt
