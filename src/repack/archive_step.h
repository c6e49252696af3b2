// The per-archive step: one archive through the unzip and rezip commands,
// measured before (by the caller) and after, with the progress screen, the
// pause and its line in the results log. It never looks inside the archive
// nor at the archivers' outcome: everything follows from the two sizes.
#pragma once

#include <string>
#include <string_view>

#include "src/run/run_values.h"
#include "src/runtime/number.h"

namespace klampakt {

/// "PKUNZIP name .\MORVEX > nul".
std::string UnzipCommand(std::string_view archive_name);
/// "PKZIP -ex -k -m  name .\MORVEX\*.* >nul" (two blanks after -m).
std::string RezipCommand(std::string_view archive_name);

/// Appends "name, before , after " and CR LF to the results log (created
/// when missing; the append starts at a Ctrl-Z among its last 128 bytes).
void AppendResultsLine(std::string_view archive_name, Number size_before, Number size_after);

/// The step on run.archive_name with run.size_before measured by the
/// caller. Updates the name count (0 becomes 1), the archive index and the
/// running total; leaves the outcome on the screen.
void RunArchiveStep(RunValues& run);

}  // namespace klampakt
