// Step boundaries: before every step of the flow and inside every runtime
// operation. A pending quit request ends the program there; a due frame is
// drawn. The common case is one relaxed atomic load.
#pragma once

#include "platform/console/events.h"

namespace klampakt {

/// Acts on pending events: throws ProgramEnd on a quit request, draws a due frame.
void ServiceEvents();

/// Installs what draws a frame when the ticker says one is due (the console).
void SetFrameHook(void (*hook)());

inline void StepBoundary() {
  if (console::PendingEvents() != 0) [[unlikely]] ServiceEvents();
}

}  // namespace klampakt
