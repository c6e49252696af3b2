// Until the two runs land: the directory run asks for its path and
// normalises it, then the program ends; the single-archive run just ends.
#include "src/driver/runs.h"

#include "src/driver/path_prompt.h"
#include "src/runtime/fatal.h"
#include "src/runtime/step.h"

namespace klampakt {

void RunDirectory(std::optional<std::string> path) {
  if (!path) path = AskDirectoryPath();
  NormalisePath(std::move(*path));
  StepBoundary();
  throw ProgramEnd{};
}

void RunSingleArchive(std::string_view) { throw ProgramEnd{}; }

}  // namespace klampakt
