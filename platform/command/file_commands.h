// MKDIR, RMDIR and DEL over DOS names. Each writes its DOS message to the
// error stream (MKDIR to the output stream) and returns 0 when it did its
// work, 1 otherwise.
#pragma once

#include <string>
#include <vector>

#include "platform/command/streams.h"

namespace command {

/// MKDIR name: "Unable to create directory" on the output stream when it
/// exists or its parent is missing.
int RunMkdir(const std::vector<std::string>& args, const Streams& streams);

/// RMDIR name: removes an empty folder; anything else is "Invalid path, not
/// directory," / "or directory not empty".
int RunRmdir(const std::vector<std::string>& args, const Streams& streams);

/// DEL pattern: deletes every matching file, never a folder and never
/// asking; "File not found" when nothing matches, "Access denied" for each
/// read-only file.
int RunDel(const std::vector<std::string>& args, const Streams& streams);

}  // namespace command
