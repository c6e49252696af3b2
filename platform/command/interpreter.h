// The interpreter: runs one command line, a built-in command or another
// program, with its redirections.
#pragma once

#include <string>
#include <string_view>

#include "platform/command/streams.h"

namespace command {

/// Where other programs are looked for.
struct ProgramPlaces {
  std::string own_dir;    ///< the interpreter's own folder, searched first
  std::string path_list;  ///< the host PATH, colon-separated
};

/// Runs `text` over `streams` and returns its exit status: a built-in's 0
/// when it did its work and 1 otherwise, or the program's own status.
int Execute(std::string_view text, const Streams& streams, const ProgramPlaces& places);

}  // namespace command
