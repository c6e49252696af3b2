// The program's start sequence and mode choice.
#pragma once

#include <string_view>

namespace klampakt {

/// The emptying and creation commands of the work directory, run at start
/// (the creation command again after every archive of a directory run).
inline constexpr std::string_view kEmptyingCommand = "for %f in (.\\morvex\\*.*) do del %f > nul";
inline constexpr std::string_view kCreationCommand = "MKDIR  .\\morvex > NUL";

/// The program from its start, given the raw command tail, in twelve steps:
/// reads the tail, clears the screen, arms the quit key, clears the screen
/// again, empties and creates the work directory, draws the title, sets the
/// work area (window 12 to 24, colour 0 on 7) and clears it, then enters the
/// run the tail chooses. Ends only through ProgramEnd or FatalError.
[[noreturn]] void RunProgram(std::string_view raw_tail);

}  // namespace klampakt
