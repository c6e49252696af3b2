#include "src/driver/path_prompt.h"

#include "src/runtime/console_line.h"
#include "src/runtime/screen.h"
#include "src/runtime/step.h"

namespace klampakt {

std::string AskDirectoryPath() {
  StepBoundary();
  TheScreen().Locate(18, 10);
  StepBoundary();
  // The bracketed default is only text: an empty answer stays empty.
  return ReadConsoleLine("Path for ZIP files [c:\\download\\]");
}

std::string NormalisePath(std::string path) {
  StepBoundary();
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  StepBoundary();
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace klampakt
