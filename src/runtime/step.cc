/*
 * Serves a quit request before a due frame, so a program that is ending draws no more.
 */
#include "src/runtime/step.h"

#include "src/runtime/quit_request.h"

namespace klampakt {
namespace {

void (*g_frame_hook)() = nullptr;

}  // namespace

void ServiceEvents() {
  EndOnQuitRequest();
  if (console::PendingEvents() & console::kFrameDue) {
    // Cleared first, so a frame falling due while the hook runs stays pending.
    console::ClearEvent(console::kFrameDue);
    if (g_frame_hook != nullptr) g_frame_hook();
  }
}

void SetFrameHook(void (*hook)()) { g_frame_hook = hook; }

}  // namespace klampakt
