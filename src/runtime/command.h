// Running a command line through the DOS command interpreter: at most 124
// characters, the interpreter found through COMSPEC (else \COMMAND.COM, the
// bundled interpreter), its output applied to the screen at the print
// position, the print position taken back afterwards. The command's exit
// status is never looked at.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace klampakt {

/// Runs `command_text` and waits for it. "Illegal function call" for a text
/// over 124 characters or an interpreter that cannot be started; "Out of
/// memory" when there is no memory to start it.
void RunCommand(std::string_view command_text,
                std::source_location site = std::source_location::current());

/// The interpreter's DOS name: the rest of the first entry that begins with
/// exactly "COMSPEC=", else "\COMMAND.COM".
std::string InterpreterPath(const std::vector<std::string>& environment);

}  // namespace klampakt
