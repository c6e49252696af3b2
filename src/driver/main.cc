// The program: the command tail from the arguments, the console, the run,
// and the one way out (files closed, console restored, status 0).
#include <cstdio>
#include <new>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "src/driver/command_tail.h"
#include "src/driver/hints.h"
#include "src/driver/start.h"
#include "src/driver/usage.h"
#include "src/runtime/console.h"
#include "src/runtime/fatal.h"
#include "src/runtime/fatal_report.h"
#include "src/runtime/files.h"

namespace klampakt {
namespace {

// Program end writes out every file; a failure to do so is reported like
// any other.
void Run(const std::string& raw_tail) {
  try {
    RunProgram(raw_tail);
  } catch (const ProgramEnd&) {
    CloseAll();
  }
}

}  // namespace
}  // namespace klampakt

int main(int argc, char** argv) {
  using namespace klampakt;
  // "--" ends the options, as with every Linux program: what follows is a
  // name even where it looks like an option.
  const bool options_ended = argc > 1 && std::string_view(argv[1]) == "--";
  if (options_ended) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  // Answered before the console or any file is touched.
  if (const std::optional<std::string> text =
          options_ended ? std::nullopt : InformationRequest(argc, argv)) {
    std::fputs(text->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (const std::optional<std::string> text =
          options_ended ? std::nullopt : UnknownOption(argc, argv)) {
    std::fputs(text->c_str(), stderr);
    return 2;
  }
  const std::string raw_tail = JoinArguments(argc, argv);
  StartConsole();
  try {
    Run(raw_tail);
  } catch (const FatalError& error) {
    ReportFatalError(error, TheReportConsole());
    NoteHint(argc, argv, error.code);
  } catch (const std::bad_alloc&) {
    ReportFatalError({ErrorCode::kOutOfMemory, LocationOf(std::source_location::current())},
                     TheReportConsole());
  }
  FinishConsole();
  return 0;
}
