#include "src/repack/archive_step.h"

#include "src/repack/progress_screen.h"
#include "src/repack/size_measurement.h"
#include "src/runtime/command.h"
#include "src/runtime/console.h"
#include "src/runtime/files.h"
#include "src/runtime/step.h"

namespace klampakt {

namespace {

// Both archivers are handed the archive name unchanged, then the work
// directory.
std::string ArchiverCommand(std::string_view program_and_options, std::string_view archive_name,
                            std::string_view after_work_directory) {
  std::string command(program_and_options);
  command.append(archive_name).append(" ").append(kWorkDirectoryName);
  return command.append(after_work_directory);
}

}  // namespace

std::string UnzipCommand(std::string_view archive_name) {
  return ArchiverCommand("PKUNZIP ", archive_name, " > nul");
}

std::string RezipCommand(std::string_view archive_name) {
  return ArchiverCommand("PKZIP -ex -k -m  ", archive_name, "\\*.* >nul");
}

// The line is one printed item, so that it has no step boundary inside: a
// quit request between its parts would leave a line without its line end
// (program end writes out what was printed), which the savings report would
// misread. The bytes are those of its five items printed one by one.
void AppendResultsLine(std::string_view archive_name, Number size_before, Number size_after) {
  std::string line(archive_name);
  line.append(",").append(NumberItem(size_before)).append(",").append(NumberItem(size_after));
  File log = OpenFile(kResultsLog, OpenMode::kAppend);
  log.out().Print(line, After::kEndOfLine);
  log.Close();
}

// Every step begins at a step boundary (step.h says which operations are
// one). A quit request in the pause ends it at once and the program right
// after it, before the results line, with the archive already rezipped.
void RunArchiveStep(RunValues& run) {
  const std::string unzip = UnzipCommand(run.archive_name);
  const std::string rezip = RezipCommand(run.archive_name);
  ClearProgressScreen();
  if (run.name_count == 0) run.name_count = 1;
  run.archive_index = Store(static_cast<long double>(run.archive_index) + 1);
  const Number total_before = run.running_total;
  const int analysing_length = ShowAnalysingLines(run.archive_index, run.name_count, total_before,
                                                  run.archive_name, run.size_before);
  RunCommand(unzip);
  ShowRezippingMarker(analysing_length);
  RunCommand(rezip);
  const Number size_after = MeasureSize(run.archive_name);

  const long double saving = static_cast<long double>(run.size_before) - size_after;
  run.running_total = Store(saving + total_before);
  ShowOutcomeLine(Store(saving), run.running_total);
  Sleep(2);
  StepBoundary();
  AppendResultsLine(run.archive_name, run.size_before, size_after);
}

}  // namespace klampakt
