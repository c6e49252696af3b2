#include "src/driver/path_prompt.h"

#include "platform/dos/ascii.h"
#include "src/runtime/console_line.h"
#include "src/runtime/screen.h"

namespace klampakt {

std::string AskDirectoryPath() {
  TheScreen().Locate(18, 10);
  // The bracketed default is only text: an empty answer stays empty.
  return ReadConsoleLine("Path for ZIP files [c:\\download\\]");
}

std::string NormalisePath(std::string path) {
  path = dos::UpperAscii(path);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace klampakt
