/*
 * Turns the results log into the report in one pass, copying each record to a line while adding
 * its sizes to the totals. The count in the header comes from the caller, whereas the lines and
 * totals come from the log, so the two can differ. The totals are returned once the files are
 * closed.
 */
#include "src/report/savings_report.h"

#include <string>

#include "src/run/run_values.h"
#include "src/runtime/field_reader.h"
#include "src/runtime/files.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

constexpr std::string_view kReportFile = "klampaKT.rpt";
constexpr int kNumbersColumn = 25;

void WriteHeader(LinePrinter& out, Number processed_count) {
  out.PrintNumber(processed_count, After::kNextZone);
  out.Print("Files Processed", After::kEndOfLine);
  out.Print("", After::kEndOfLine);
  out.Print("FILENAME", After::kNothing);
  out.Tab(kNumbersColumn);
  out.Print("", After::kNothing);
  out.Print("BEGIN BYTES", After::kNextZone);
  out.Print("END BYTES", After::kEndOfLine);
}

}  // namespace

SavingsTotals WriteSavingsReport(Number processed_count) {
  Screen& screen = TheScreen();
  screen.Clear();
  screen.Locate(18, 10);
  screen.SetForeground(8);
  screen.Print("Creating Report...", After::kEndOfLine);

  // The log first: without one the run must fail before the last good
  // report is emptied.
  File log = OpenFile(kResultsLog, OpenMode::kInput);
  File report = OpenFile(kReportFile, OpenMode::kOutput);
  LinePrinter& out = report.out();
  WriteHeader(out, processed_count);

  SavingsTotals totals;
  // A record is a name, the size before and the size after, read in that order. An empty log still
  // gives the header and a total of 0.
  while (!log.AtEnd()) {
    std::string name = ReadTextField(log);
    Number before = ReadNumberField(log);
    Number after = ReadNumberField(log);
    out.Print(name, After::kNothing);
    out.Tab(kNumbersColumn);
    out.Print("", After::kNothing);
    out.PrintNumber(before, After::kNextZone);
    out.PrintNumber(after, After::kEndOfLine);
    // Added in long double, so rounding happens once per addition, in Store.
    totals.before = Store(static_cast<long double>(totals.before) + before);
    totals.after = Store(static_cast<long double>(totals.after) + after);
  }

  out.Print("", After::kEndOfLine);
  out.Print("Total Bytes Saved: ", After::kNothing);
  out.PrintNumber(totals.Saved(), After::kEndOfLine);
  CloseAll();
  return totals;
}

}  // namespace klampakt
