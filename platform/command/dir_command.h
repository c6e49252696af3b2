// DIR: a directory listing laid out as DOS 6 does, in short names. The
// archive list builder reads it back by columns: base name 1-8, extension
// 10-12, every other line empty or beginning with a blank, except the
// "File not found" message.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/command/streams.h"
#include "platform/dos/dos.h"

namespace command {

/// `value` with a comma between each group of three digits: "1,234,567".
std::string GroupedNumber(std::uint64_t value);

/// One listing line (without CR LF): base name in columns 1-8, extension
/// 10-12, size right-aligned in 14-26 or "<DIR>" in 14-18, date mm-dd-yy in
/// 28-35, time in 38-43 (" 9:05a"), all in local time.
std::string DirEntryLine(const dos::Entry& entry);

/// The entry's line, followed, when `with_host_name` and its Linux name is
/// not its DOS name, by a blank and the Linux name (control bytes as "?").
std::string ListedLine(const dos::Entry& entry, bool with_host_name);

/// DIR [name or pattern]; a missing name or extension counts as "*".
/// Listing and "File not found" go to `streams.out`; on a terminal each
/// line also shows the entry's Linux name where it differs. 0 when something was
/// listed, 1 otherwise.
int RunDir(const std::vector<std::string>& args, const Streams& streams);

}  // namespace command
