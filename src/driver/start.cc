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
#include "src/runtime/step.h"

namespace klampakt {

void RunProgram(std::string_view raw_tail) {
  Screen& s = TheScreen();
  StepBoundary();
  const std::string tail = ReadCommandTail(raw_tail);
  StepBoundary();
  s.Clear();
  StepBoundary();
  ArmQuitKey();
  StepBoundary();
  s.Clear();
  StepBoundary();
  RunCommand(kEmptyingCommand);
  StepBoundary();
  RunCommand(kCreationCommand);
  StepBoundary();
  DrawTitleScreen();
  StepBoundary();
  s.SetWindow(12, 24);
  StepBoundary();
  s.SetColors(0, 7);
  StepBoundary();
  s.Clear();
  StepBoundary();
  Mode mode = ChooseMode(tail);
  switch (mode.kind) {
    case Mode::kPathPrompt:
      RunDirectory(std::nullopt);
    case Mode::kDirectory:
      RunDirectory(std::move(mode.text));
    case Mode::kSingleArchive:
      RunSingleArchive(mode.text);
  }
  throw ProgramEnd{};
}

}  // namespace klampakt
