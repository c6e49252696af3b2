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
/// Opens /dev/null on any of standard input, output and error that is
/// closed, so that no file opened later takes its number: the fatal report
/// for standard output would be written into that file.
void OpenMissingStandardStreams();
/// From now on a write to a pipe that nobody reads fails (EPIPE) instead of
/// ending the process, so program end still closes its files and gives the
/// terminal back. Programs started later get the default action again.
void SurviveBrokenPipes();
/// The folder of the companion programs: libexec/klampakt beside the bin
/// folder of this executable's real location, so that the build tree and
/// every install prefix (through any symbolic link) work alike.
std::string CompanionDirectory();
/// Sounds the terminal's bell on `tty_fd`.
void SoundBell(int tty_fd);

}  // namespace console
