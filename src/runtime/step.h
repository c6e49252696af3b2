// Step boundaries: where the program's one flow acts on the events that
// arrive from outside it (platform/console events.h). A pending quit request
// ends the program there (quit_request.h tells its whole story); a due frame
// is drawn. The common case is one relaxed atomic load.
//
// Every runtime operation that has an effect begins with a boundary, so the
// flow needs no call of its own before one:
//  - every Screen operation except Teletype, TakePrintPositionFromCommand
//    and ScrollWindow, which must never end the program;
//  - every LinePrinter item (Print, PrintNumber, Tab);
//  - every file operation (OpenFile, Close, Length, AtEnd, Peek, ReadByte,
//    PutRecord, GetRecord, DeleteFiles), hence field reading and size
//    measurement too; not CloseAll, which program end runs;
//  - RunCommand, and ReadConsoleLine through the prompt it prints.
// The flow's own computations between them (names, counts, totals) have no
// effect outside the program, so ending before or after them is the same.
// What is not a boundary and needs an explicit StepBoundary() after it:
// Sleep, which a quit request wakes at once.
#pragma once

#include "platform/console/events.h"

namespace klampakt {

/// Acts on pending events: throws ProgramEnd on a quit request, draws a due frame.
void ServiceEvents();

/// Installs what draws a frame when the ticker says one is due (the console).
void SetFrameHook(void (*hook)());

inline void StepBoundary() {
  if (console::PendingEvents() != 0) [[unlikely]]
    ServiceEvents();
}

}  // namespace klampakt
