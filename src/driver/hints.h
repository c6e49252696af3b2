// One line on standard error after a fatal report, saying what to type
// instead, for the few places where the natural Linux way to start the
// program ends in a report that names no cause. The report, the screen and
// the exit status stay as they are; a hint is given only where it is sure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/runtime/fatal.h"

namespace klampakt {

/// Where the run stands, as far as a hint is concerned.
enum class HintSite {
  kNone,
  kNamedArchive,          ///< a single-archive run opening its archive
  kFolderWithoutArchive,  ///< a directory run's report, no archive processed
};

/// Marks where the run stands. `answer` is the path prompt's answer for a
/// directory run that asked for it; otherwise the text comes from the tail.
void MarkHintSite(HintSite site, std::optional<std::string> answer = std::nullopt);

/// The hint for `code` raised at `site` (without the program's name), or
/// nullopt where none is sure. `typed` is the user's text in its own letter
/// case: the archive name, or the folder (without "*.*"). Looks at the file
/// system but changes nothing.
std::optional<std::string> HintFor(HintSite site, std::string_view typed, ErrorCode code);

/// After a fatal report: the hint for the marked site, if any, on standard
/// error once the terminal is given back. `argv` holds the program's name
/// and its arguments, whose joined text is the command tail.
void NoteHint(int argc, const char* const* argv, ErrorCode code);

}  // namespace klampakt
