// Other programs: where a command name is found, and running it with the
// interpreter's streams and environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command/streams.h"

namespace command {

/// The host path of the program `name` names, or "" when there is none. A
/// name without a folder part is looked for in `own_dir`, then in each
/// absolute folder of the colon-separated `path_list`, matching the host
/// file name in any letter case, with or without .COM, .EXE or .BAT typed;
/// never in the current folder. A name with a folder part is a DOS name.
std::string FindProgram(std::string_view name, const std::string& own_dir,
                        std::string_view path_list);

/// The folder of the running interpreter's own executable.
std::string OwnDirectory();

/// Runs `host_path` with `args` (argv[0] is `host_path`), the given streams
/// and the interpreter's environment; waits and returns its exit status.
/// -1 when it cannot be started.
int RunProgram(const std::string& host_path, const std::vector<std::string>& args,
               const Streams& streams);

}  // namespace command
