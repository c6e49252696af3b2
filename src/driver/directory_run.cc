#include <string>

#include "src/driver/hints.h"
#include "src/driver/path_prompt.h"
#include "src/driver/runs.h"
#include "src/driver/start.h"
#include "src/list/archive_list.h"
#include "src/repack/archive_step.h"
#include "src/repack/size_measurement.h"
#include "src/report/savings_report.h"
#include "src/run/run_values.h"
#include "src/runtime/command.h"
#include "src/runtime/fatal.h"
#include "src/runtime/field_reader.h"
#include "src/runtime/files.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

std::string ListingCommand(std::string_view directory_path) {
  std::string command = "dir ";
  command += directory_path;
  command += "*.zip > ";
  command += kListFile;
  return command;
}

std::string RemovalCommand() {
  std::string command = "rmdir ";
  command += kWorkDirectoryName;
  return command;
}

// Every listed name is read back; only those ending in upper-case "ZIP" are
// archives. The list stays open while the archives are repacked.
void RepackListedArchives(RunValues& run) {
  File list = OpenFile(kListFile, OpenMode::kInput);
  while (!list.AtEnd()) {
    std::string name = ReadTextField(list);
    run.archive_name = run.directory_path + name;
    if (!Trim(run.archive_name).ends_with("ZIP")) continue;
    run.size_before = MeasureSize(run.archive_name);
    run.processed_count = Store(static_cast<long double>(run.processed_count) + 1);
    RunArchiveStep(run);
    RunCommand(kCreationCommand);
  }
}

void ShowTotalLine(Number saved) {
  Screen& screen = TheScreen();
  screen.Locate(19, 10);
  screen.SetForeground(0);
  screen.Print("Total Bytes Saved: ", After::kNothing);
  screen.SetForeground(4);
  screen.PrintNumber(saved, After::kEndOfLine);
}

}  // namespace

// Every step begins at a step boundary (step.h says which operations are
// one), where a pending quit request ends the program and leaves the list,
// the log and the work directory behind.
void RunDirectory(std::optional<std::string> path) {
  RunValues run;
  std::optional<std::string> answer;
  if (!path) answer = AskDirectoryPath();
  run.directory_path = NormalisePath(path ? std::move(*path) : *answer);
  RunCommand(ListingCommand(run.directory_path));
  BuildArchiveList(run.name_count);
  TheScreen().Clear();
  RepackListedArchives(run);

  // With no archive taken, a missing results log ends the run here.
  if (run.processed_count == 0) MarkHintSite(HintSite::kFolderWithoutArchive, std::move(answer));
  SavingsTotals totals = WriteSavingsReport(run.processed_count);
  MarkHintSite(HintSite::kNone);
  ShowTotalLine(totals.Saved());
  DeleteFiles(kListFile);
  DeleteFiles(kResultsLog);
  RunCommand(RemovalCommand());
  throw ProgramEnd{};
}

}  // namespace klampakt
