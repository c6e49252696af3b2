/*
 * Draws an archive's progress on the shared Screen, each line placed at a column worked out from
 * its text lengths. ClearProgressScreen comes first, since it leaves the colour that the first
 * text is printed in. ShowAnalysingLines then returns the length it centred row 18 on, and passing
 * that to ShowRezippingMarker makes both start at the same column. ShowOutcomeLine sets its own
 * colour and needs just the figures.
 */
#include "src/repack/progress_screen.h"

#include "src/runtime/screen.h"

namespace klampakt {
namespace {

constexpr std::string_view kProcessing = "PROCESSING ";
constexpr std::string_view kOf = " OF ";
constexpr std::string_view kTotalSaved = "TOTAL BYTES SAVED: ";
constexpr std::string_view kAnalysing = "ANALYSING: ";
constexpr std::string_view kBytes = " BYTES";
constexpr std::string_view kRezipping = "REZIPPING: ";
constexpr std::string_view kSavings = "SAVINGS: ";
constexpr std::string_view kSavedBytes = " Bytes";
constexpr std::string_view kAlreadyCompressed = "ALREADY COMPRESSED TO MAX!";

int Length(std::string_view text) { return static_cast<int>(text.size()); }

// The colour stays set after the call, and a later plain Print can rely on that.
void PrintIn(Screen& screen, int colour, std::string_view text, After after = After::kNothing) {
  screen.SetForeground(colour);
  screen.Print(text, after);
}

}  // namespace

void ClearProgressScreen() {
  Screen& screen = TheScreen();
  screen.Clear();
  screen.SetForeground(0);
}

int ShowAnalysingLines(Number archive_index, Number name_count, Number running_total,
                       std::string_view archive_name, Number size_before) {
  Screen& screen = TheScreen();
  NumberText index_text = StringForm(archive_index);
  NumberText count_text = StringForm(name_count);
  // Views own no characters, so the number texts stay in named locals until printed.
  std::string_view index = Trim(index_text);
  std::string_view count = Trim(count_text);

  // The measured length leaves out the blank after "PROCESSING".
  int processing_length = 10 + Length(index) + Length(kOf) + Length(count);
  // For archive 3 of 12 the length is 10 + 1 + 4 + 2 = 17, while 18 characters are printed.
  screen.Locate(13, CentredColumn(processing_length));
  screen.Print(kProcessing, After::kNothing);
  PrintIn(screen, 4, index);
  PrintIn(screen, 0, kOf);
  PrintIn(screen, 4, count, After::kEndOfLine);

  // A total of zero, or a negative one after archives grew, draws nothing on row 15.
  if (running_total > 0) {
    NumberText total_text = StringForm(running_total);
    std::string_view total = Trim(total_text);
    screen.Locate(15, CentredColumn(Length(kTotalSaved) + Length(total)));
    PrintIn(screen, 8, kTotalSaved);
    PrintIn(screen, 4, total, After::kEndOfLine);
  }

  // The size keeps its sign blank, which separates it from the name.
  NumberText size = StringForm(size_before);
  int analysing_length = Length(kAnalysing) + Length(archive_name) + Length(size) + Length(kBytes);
  screen.SetForeground(1);
  screen.Locate(18, CentredColumn(analysing_length));
  screen.Print(kAnalysing, After::kNothing);
  PrintIn(screen, 0, archive_name);
  PrintIn(screen, 8, size);
  // Still in colour 8, set for the size just before.
  screen.Print(kBytes, After::kEndOfLine);
  return analysing_length;
}

void ShowRezippingMarker(int analysing_length) {
  Screen& screen = TheScreen();
  screen.SetForeground(4);
  screen.Locate(18, CentredColumn(analysing_length));
  // Both labels are 11 characters long, so this one covers the old one exactly and the archive
  // name after it survives.
  screen.Print(kRezipping, After::kEndOfLine);
}

void ShowOutcomeLine(Number saving, Number running_total) {
  Screen& screen = TheScreen();
  if (saving > 0) {
    // Centred on the running total's text with a leading blank, though the
    // line shows this archive's saving.
    NumberText total_text = StringForm(running_total);
    // A total of 1500 gives 1 + 9 + 4 + 6 = 20.
    int measured = 1 + Length(kSavings) + Length(Trim(total_text)) + Length(kSavedBytes);
    screen.SetForeground(15);
    screen.Locate(20, CentredColumn(measured));
    screen.Print(kSavings, After::kNothing);
    screen.PrintNumber(saving, After::kNothing);
    screen.Print(kSavedBytes, After::kEndOfLine);
  } else {
    screen.SetForeground(1);
    // The 26 characters are measured as 25.
    screen.Locate(20, CentredColumn(Length(kAlreadyCompressed) - 1));
    screen.Print(kAlreadyCompressed, After::kEndOfLine);
  }
}

}  // namespace klampakt
