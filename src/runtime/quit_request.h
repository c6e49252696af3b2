// The quit request: F10 pressed once the quit key is armed. Its whole story:
//
// Until start-up arms the quit key (ArmQuitKey, once the screen is first
// cleared) F10 is a key like any other. From then on the keyboard's input
// thread never puts F10 into the keyboard buffer while the program's own
// steps run; it posts console::kQuitRequested (platform/console events.h),
// which the program's one flow finds in four places. (While a command runs
// F10 is an ordinary key again: it waits in the buffer, where the line
// editor passes over it like F1 to F9 and no pause that begins later ends
// on it.)
//
//  - At a step boundary (step.h) the request ends the program: it is
//    cleared, then ProgramEnd is thrown. Cleared first, so that nothing
//    program end does can end it a second time; an F10 pressed during
//    program end posts a request that nothing acts on.
//  - A wait for a key (the line editor's ReadKey) wakes on it but does not
//    end: the request is held, out of the event bits, and the prompt goes on
//    waiting. When the line is entered the prompt's own step completes (the
//    cursor moves below the line) with the request set aside, and then it
//    is posted again: the next step boundary ends the program.
//  - A pause (Sleep) wakes on it at once; the boundary after the pause ends
//    the program.
//  - *Break* at the line editor and the key prompt after a fatal report
//    drop it: the program is ending already, and an F10 typed before the key
//    prompt came up is emptied with the rest of the keyboard buffer. An F10
//    pressed at the key prompt counts as its key.
#pragma once

#include <functional>

namespace klampakt {

/// The step boundary's part: when a request is pending, clears it and
/// throws ProgramEnd.
void EndOnQuitRequest();

/// A wait for a key woke on a request: keeps it out of the event bits, held
/// for TakeQuitRequest or FinishStepBeforeQuit.
void HoldQuitRequest();

/// True when a request is pending or held; drops it either way.
bool TakeQuitRequest();

/// Runs `step` with any request set aside, so that the boundaries inside it
/// do not end the program, then posts the request again for the next one.
void FinishStepBeforeQuit(const std::function<void()>& step);

}  // namespace klampakt
