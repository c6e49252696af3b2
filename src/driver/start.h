// The program's start sequence and mode choice.
#pragma once

#include <string_view>

namespace klampakt {

/// The emptying and creation commands of the work directory, run at start
/// (the creation command again after every archive of a directory run).
inline constexpr std::string_view kEmptyingCommand = "for %f in (.\\morvex\\*.*) do del %f > nul";
inline constexpr std::string_view kCreationCommand = "MKDIR  .\\morvex > NUL";

/// Start steps 1 to 12 on the raw command tail: reads the tail, clears the
/// screen, arms the quit key, empties and creates the work directory, draws
/// the title, sets up the work area and enters the chosen run. Ends only
/// through ProgramEnd or FatalError.
[[noreturn]] void RunProgram(std::string_view raw_tail);

}  // namespace klampakt
