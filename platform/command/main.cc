// command /C text: runs one DOS command line and exits with its status.
#include <cstdlib>
#include <string>

#include "platform/command/interpreter.h"
#include "platform/command/programs.h"
#include "platform/command/streams.h"

int main(int argc, char** argv) {
  std::string flag = argc > 1 ? argv[1] : "";
  if (flag != "/C" && flag != "/c") {
    command::WriteLine(2, "Usage: command /C text");
    return 2;
  }
  // The text may come as one argument or spread over several.
  std::string text;
  for (int i = 2; i < argc; ++i) text += (i > 2 ? " " : "") + std::string(argv[i]);
  const char* path = std::getenv("PATH");
  command::ProgramPlaces places{command::OwnDirectory(), path ? path : ""};
  return command::Execute(text, command::Streams(), places);
}
