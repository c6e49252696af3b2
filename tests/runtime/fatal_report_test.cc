/*
 * Checks how a fatal error is reported: its exact text, where the text goes, that open files are
 * closed and whether a key is awaited. RecordingConsole answers the two questions the report asks
 * about its surroundings and records the bytes and prompts it receives. The tests vary those
 * answers, and one makes the disk refuse data while files are being closed.
 */
#include "src/runtime/fatal_report.h"

#include <gtest/gtest.h>

#include <string>

#include "src/runtime/files.h"
#include "src/runtime/screen.h"
#include "tests/runtime/faulty_file_io.h"
#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/work_dir.h"

namespace {

using klampakt::ErrorCode;
using klampakt::FatalError;
using klampakt_test::ReadHostFile;

// Records what the report does with the console, and what the file on disk
// held when the key prompt came.
class RecordingConsole final : public klampakt::ReportConsole {
 public:
  // The two answers are independent: `terminal` decides between screen and standard output,
  // `console` decides whether there is a key prompt. `watched` names a file to be read at the
  // moment of the prompt.
  RecordingConsole(bool terminal, bool console, std::string watched = "")
      : terminal_(terminal), console_(console), watched_(std::move(watched)) {}
  bool StdoutIsTerminal() override { return terminal_; }
  void WriteStdout(std::string_view bytes) override { stdout_ += bytes; }
  bool StdioIsConsole() override { return console_; }
  void KeyPrompt() override {
    ++prompts_;
    // Reading the file now, not after the report, is what shows the order of closing and
    // prompting.
    watched_at_prompt_ = ReadHostFile(watched_);
  }

  std::string stdout_;
  int prompts_ = 0;
  std::string watched_at_prompt_;

 private:
  bool terminal_, console_;
  std::string watched_;
};

class FatalReport : public klampakt_test::FilesTest {};

// Segment and offset are padded with zeros to four digits, so 0x000A prints as 000A.
TEST_F(FatalReport, TextIsExactWithFourUpperCaseHexDigitsEach) {
  EXPECT_EQ(
      klampakt::FatalReportText(FatalError{ErrorCode::kIllegalFunctionCall, {0x1A2F, 0x15EB}}),
      "\r\nIllegal function call in module KLAMPAKT at address 1A2F:15EB\r\n");
  EXPECT_EQ(klampakt::FatalReportText(FatalError{ErrorCode::kFileNotFound, {0x000A, 0x0001}}),
            "\r\nFile not found in module KLAMPAKT at address 000A:0001\r\n");
  EXPECT_EQ(klampakt::FatalReportText(FatalError{ErrorCode::kPathFileAccessError, {0xFFFF, 0}}),
            "\r\nPath/File access error in module KLAMPAKT at address FFFF:0000\r\n");
}

TEST_F(FatalReport, RedirectedOutputGetsTheBytesThenFilesCloseAndNoPrompt) {
  klampakt::OpenFile("COMPARE.TXT", klampakt::OpenMode::kAppend).WriteBytes("buffered", {});
  RecordingConsole console(false, false);
  klampakt::ReportFatalError(FatalError{ErrorCode::kDiskFull, {0x12, 0x34}}, console);
  EXPECT_EQ(console.stdout_, "\r\nDisk full in module KLAMPAKT at address 0012:0034\r\n");
  // The text must be on disk once the report returns.
  EXPECT_EQ(ReadHostFile(tmp_ / "COMPARE.TXT"), "buffered");
  EXPECT_EQ(console.prompts_, 0);
}

TEST_F(FatalReport, OnTheTerminalItGoesOntoTheScreenAtTheCursorAndPromptsAfterClosing) {
  klampakt::OpenFile("names.tmp", klampakt::OpenMode::kOutput).WriteBytes("list", {});
  klampakt::Screen& screen = klampakt::TheScreen();
  screen.SetWindow(1, 24);
  screen.Clear();
  // The cursor stays behind ABC on row 1. The line break that opens the report therefore takes its
  // text to row 2, and the one that ends it leaves the cursor at row 3, column 1.
  screen.Print("ABC", klampakt::After::kNothing);
  RecordingConsole console(true, true, tmp_ / "names.tmp");
  klampakt::ReportFatalError(FatalError{ErrorCode::kFileNotFound, {0xBEEF, 0x0042}}, console);
  EXPECT_EQ(console.stdout_, "");
  std::string row2;
  // The message up to and including "BEEF:" is 50 characters long, so column 51 holds the first
  // digit of the offset 0042.
  for (int col = 1; col <= 50; ++col) row2 += static_cast<char>(screen.display().at(2, col).ch);
  EXPECT_EQ(row2, "File not found in module KLAMPAKT at address BEEF:");
  EXPECT_EQ(screen.display().at(2, 51).ch, '0');
  EXPECT_EQ(screen.display().at(1, 1).ch, 'A');
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.col(), 1);
  EXPECT_EQ(console.prompts_, 1);
  // The file was complete when the prompt came, so closing precedes the wait for a key.
  EXPECT_EQ(console.watched_at_prompt_, "list");
}

// With no console to read a key from, a prompt could not be answered.
TEST_F(FatalReport, TerminalOutputWithRedirectedInputHasNoPrompt) {
  RecordingConsole console(true, false);
  klampakt::ReportFatalError(FatalError{ErrorCode::kOverflow, {1, 2}}, console);
  EXPECT_EQ(console.prompts_, 0);
}

TEST_F(FatalReport, AFileThatCannotBeWrittenOutDoesNotStopTheReport) {
  klampakt_test::FaultyFileIo io;
  klampakt::File f = klampakt::OpenFile("A.TXT", klampakt::OpenMode::kOutput);
  f.WriteBytes("x", {});
  // The disk fills up only after the file was opened and written to, so opening and WriteBytes
  // succeed and the failure is left for the closing of files.
  io.disk_room = 0;
  RecordingConsole console(false, true);
  klampakt::FinishReport(console);
  EXPECT_EQ(console.prompts_, 1);
  // Error 75 on a further use shows that the file counts as closed although its data could not be
  // stored.
  EXPECT_EQ(klampakt_test::FatalNumber([&] { f.Length(); }), 75);  // closed
}

TEST_F(FatalReport, HeadlessWritesToStandardOutput) {
  // Capturing has to start before the report writes.
  testing::internal::CaptureStdout();
  klampakt::HeadlessReportConsole console;
  klampakt::ReportFatalError(FatalError{ErrorCode::kPathNotFound, {0x0100, 0x0200}}, console);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\r\nPath not found in module KLAMPAKT at address 0100:0200\r\n");
}

}  // namespace
