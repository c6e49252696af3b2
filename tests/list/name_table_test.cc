/*
 * Exercises the table that BuildArchiveList's names are sorted in. Sorted fills a table from
 * MakeNameTable, runs ExchangeSort with a spinner and returns the slot texts, so the tests can
 * compare whole tables. A table has one slot more than there are names, and that empty slot sorts
 * to the front.
 */
#include "src/list/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fatal_number.h"
#include "tests/support/host_files.h"
#include "tests/support/screen_text.h"
#include "tests/support/work_dir.h"

namespace klampakt {
namespace {

using klampakt_test::FatalNumber;

// Gives a name the 12-byte width it has in the list; a longer one would be cut.
std::string Padded(std::string name) {
  name.resize(12, ' ');
  return name;
}

// The names in slots 1 to n followed by the empty slot, sorted; returns the
// table's texts.
std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  klampakt_test::SetUpWorkArea();
  std::vector<NameSlot> table = MakeNameTable(static_cast<Number>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) table[i] = NameSlot(Padded(names[i]));
  Spinner spinner;
  ExchangeSort(table, spinner);
  std::vector<std::string> texts;
  for (const NameSlot& slot : table) texts.push_back(slot.text());
  return texts;
}

// The pairs turn on single bytes: "-" (0x2D) is below "." (0x2E), which is below "1" (0x31), and
// "O" (0x4F) is below "i" (0x69). Both input orders are tried, so a sort that leaves its input
// alone or swaps blindly fails.
TEST(ExchangeSortTest, OrdersByByteCodesWithTheEmptySlotFirst) {
  const std::pair<const char*, const char*> pairs[] = {
      {"AB.ZIP", "ABC.ZIP"},       {"A-B.ZIP", "A.ZIP"},  {"A.ZIP", "A1.ZIP"},
      {"FOO.ZIP", "File not.fou"}, {"Z.ZIP", "\x82.ZIP"},  // codes above 127 are unsigned
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first);
    const std::vector<std::string> expected = {"", Padded(first), Padded(second)};
    EXPECT_EQ(Sorted({second, first}), expected);
    EXPECT_EQ(Sorted({first, second}), expected);
  }
}

TEST(ExchangeSortTest, KeepsEqualNamesAndSortsAnyOrder) {
  EXPECT_EQ(Sorted({"B.ZIP", "A.ZIP", "B.ZIP", "C.ZIP", "A.ZIP"}),
            (std::vector<std::string>{"", Padded("A.ZIP"), Padded("A.ZIP"), Padded("B.ZIP"),
                                      Padded("B.ZIP"), Padded("C.ZIP")}));
  EXPECT_EQ(Sorted({}), std::vector<std::string>{""});
}

// 16381 names plus the empty slot make 16382 slots; one name more is error 9.
TEST(NameTableTest, HoldsAtMost16381Names) {
  EXPECT_EQ(MakeNameTable(16381).size(), 16382u);
  EXPECT_EQ(FatalNumber([] { MakeNameTable(16382); }), 9);
}

}  // namespace
}  // namespace klampakt
