/*
 * Turns a FatalError into its report text, sends that to the screen or to redirected output, then
 * runs the closing steps, which FinishReport also offers alone.
 */
#include "src/runtime/fatal_report.h"

#include <cstdio>

#include "src/runtime/files.h"
#include "src/runtime/screen.h"

namespace klampakt {

void HeadlessReportConsole::WriteStdout(std::string_view bytes) {
  // The length is passed because a string_view need not end in NUL.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::string FatalReportText(const FatalError& error) {
  char location[16];
  // Zero padding gives four digits a side: segment 0x2F and offset 0x5 become 002F:0005.
  std::snprintf(location, sizeof location, "%04X:%04X",
                static_cast<unsigned>(error.location.segment),
                static_cast<unsigned>(error.location.offset));
  std::string text = "\r\n";
  text += ErrorMessage(error.code);
  text += " in ";
  text += "module ";
  text += "KLAMPAKT";
  text += " at address ";
  text += location;
  text += "\r\n";
  return text;
}

void ReportFatalError(const FatalError& error, ReportConsole& console) {
  std::string text = FatalReportText(error);
  if (console.StdoutIsTerminal()) {
    TheScreen().Teletype(text);
  } else {
    console.WriteStdout(text);
  }
  FinishReport(console);
}

void FinishReport(ReportConsole& console) {
  // CloseAll throws only once its list is empty; an escaping error would skip the key prompt
  // below.
  try {
    CloseAll();
  } catch (const FatalError&) {
    // The program is already ending on a report; every file is closed anyway.
  }
  if (console.StdioIsConsole()) console.KeyPrompt();
}

}  // namespace klampakt
