#include "src/list/archive_list.h"

#include <string>
#include <vector>

#include "src/list/listing_names.h"
#include "src/list/name_table.h"
#include "src/list/spinner.h"
#include "src/run/run_values.h"
#include "src/runtime/files.h"
#include "src/runtime/screen.h"

namespace klampakt {
namespace {

constexpr std::string_view kScratchFile = "names.srt";
constexpr int kRecordLength = 12;

// Reading phase: one record per name (padded with blanks), from record 1
// on; an existing scratch file is not cut short, since only this run's
// records are read back.
void ReadListing(File& listing, File& scratch, Number& name_count, Spinner& spinner) {
  std::uint64_t record = 0;
  while (!listing.AtEnd()) {
    std::string line = ReadWholeLine(listing);
    if (std::optional<std::string> name = NameFromListingLine(line)) {
      scratch.PutRecord(++record, *name);
      name_count = Store(static_cast<long double>(name_count) + 1);
    }
    spinner.Update(kReadingLabel);
  }
}

void LoadNames(File& scratch, std::vector<NameSlot>& table) {
  for (std::size_t k = 1; k < table.size(); ++k) table[k - 1] = NameSlot(scratch.GetRecord(k));
}

// Slot 1 holds the empty text after the sort and is never written.
void WriteList(File& list, const std::vector<NameSlot>& table, Spinner& spinner) {
  for (const NameSlot& slot : table) {
    std::string text = slot.text();
    if (!TrimLeft(text).empty()) list.out().Print(text, After::kEndOfLine);
    spinner.Update(kWritingLabel);
  }
}

}  // namespace

void BuildArchiveList(Number& name_count) {
  Screen& screen = TheScreen();
  screen.Clear();
  screen.SetForeground(1);
  screen.Locate(17, CentredColumn(20));
  screen.Print("PROCESSING FILENAMES", After::kEndOfLine);

  File listing = OpenFile(kListFile, OpenMode::kInput);
  File scratch = OpenFile(kScratchFile, OpenMode::kRandom, kRecordLength);
  Spinner spinner;
  ReadListing(listing, scratch, name_count, spinner);
  listing.Close();
  scratch.Close();

  std::vector<NameSlot> table = MakeNameTable(name_count);
  File names = OpenFile(kScratchFile, OpenMode::kRandom, kRecordLength);
  LoadNames(names, table);
  ExchangeSort(table, spinner);
  File list = OpenFile(kListFile, OpenMode::kOutput);
  WriteList(list, table, spinner);
  list.Close();
  names.Close();
  DeleteFiles(kScratchFile);
}

}  // namespace klampakt
