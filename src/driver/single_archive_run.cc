#include "src/driver/hints.h"
#include "src/driver/runs.h"
#include "src/repack/archive_step.h"
#include "src/repack/size_measurement.h"
#include "src/run/run_values.h"
#include "src/runtime/fatal.h"

namespace klampakt {

// No list, no report and no clean-up: the results log keeps the line for
// the next directory run, and the work directory stays.
void RunSingleArchive(std::string_view archive_name) {
  RunValues run;
  run.archive_name = std::string(archive_name);
  MarkHintSite(HintSite::kNamedArchive);
  run.size_before = MeasureSize(run.archive_name);
  MarkHintSite(HintSite::kNone);
  RunArchiveStep(run);
  throw ProgramEnd{};
}

}  // namespace klampakt
