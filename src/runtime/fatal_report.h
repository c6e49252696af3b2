// The fatal error report: the one line every failure ends the program with,
// written where standard output goes, then every file closed, then the key
// prompt when the user sits at the console. The exit itself is main's.
#pragma once

#include <string>
#include <string_view>

#include "src/runtime/fatal.h"

namespace klampakt {

/// Where the report goes and whether the key prompt follows it. The driver
/// wires the console's; HeadlessReportConsole serves when there is no terminal.
class ReportConsole {
 public:
  virtual ~ReportConsole() = default;
  /// True when standard output is the terminal: the report goes onto the screen.
  virtual bool StdoutIsTerminal() = 0;
  /// Writes bytes to a redirected standard output (a file or a pipe).
  virtual void WriteStdout(std::string_view bytes) = 0;
  /// True when standard input and standard output are both the console.
  virtual bool StdioIsConsole() = 0;
  /// "Hit any key to return to system" and the wait for a key.
  virtual void KeyPrompt() = 0;
};

/// No terminal: the report's bytes go to standard output, and no key prompt.
class HeadlessReportConsole final : public ReportConsole {
 public:
  bool StdoutIsTerminal() override { return false; }
  void WriteStdout(std::string_view bytes) override;
  bool StdioIsConsole() override { return false; }
  void KeyPrompt() override {}
};

/// CR LF, the message, " in module KLAMPAKT at address 1A2F:15EB", CR LF.
std::string FatalReportText(const FatalError& error);

/// Writes the report (by teletype onto TheScreen() when standard output is
/// the terminal), then closes every file and prompts as FinishReport does.
void ReportFatalError(const FatalError& error, ReportConsole& console);

/// The end of a report, shared with *Break*: every file closed (a failure to
/// write one out cannot be reported again and is passed over), then the key
/// prompt when standard input and output are both the console.
void FinishReport(ReportConsole& console);

}  // namespace klampakt
