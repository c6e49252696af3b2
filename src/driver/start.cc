/*
 * Prepares the screen and the work directory, then lets the command tail choose a run; control
 * leaves only by exception.
 */
#include "src/driver/start.h"

#include <optional>
#include <string>

#include "src/driver/command_tail.h"
#include "src/driver/runs.h"
#include "src/driver/title_screen.h"
#include "src/runtime/command.h"
#include "src/runtime/console.h"
#include "src/runtime/fatal.h"
#include "src/runtime/screen.h"

namespace klampakt {

void RunProgram(std::string_view raw_tail) {
  Screen& s = TheScreen();
  const std::string tail = ReadCommandTail(raw_tail);
  s.Clear();
  ArmQuitKey();
  s.Clear();
  // Leftover files go first, because the rezip command packs everything in this directory.
  RunCommand(kEmptyingCommand);
  RunCommand(kCreationCommand);
  DrawTitleScreen();
  s.SetWindow(12, 24);
  s.SetColors(0, 7);
  s.Clear();
  Mode mode = ChooseMode(tail);
  switch (mode.kind) {
    // No break is needed: both runs are [[noreturn]].
    case Mode::kPathPrompt: RunDirectory(std::nullopt);
    case Mode::kDirectory: RunDirectory(std::move(mode.text));
    case Mode::kSingleArchive: RunSingleArchive(mode.text);
  }
  throw ProgramEnd{};
}

}  // namespace klampakt
