// Small facts about the host process the runtime needs and may not ask the
// host for itself.
#pragma once

#include <string>
#include <vector>

namespace console {

/// True when standard output is a terminal.
bool StdoutIsTerminal();
/// True when standard input and standard output are both terminals.
bool StdioIsTerminal();
/// The process's environment entries ("NAME=value"), in their order.
std::vector<std::string> EnvironmentEntries();
/// Sounds the terminal's bell on `tty_fd`.
void SoundBell(int tty_fd);

}  // namespace console
