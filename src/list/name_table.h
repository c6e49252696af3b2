// The name table of the archive list builder: n + 1 slots, slots 1 to n
// holding the 12-character records and the last one the empty text, sorted in
// memory by an exchange sort that always makes n x n comparisons.
#pragma once

#include <compare>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "src/list/spinner.h"
#include "src/runtime/number.h"

namespace klampakt {

/// The largest name count the table can hold.
inline constexpr int kMaxNames = 16381;

/// One slot: a text of at most 12 bytes as a key that compares like the
/// text, byte by byte as unsigned codes, a prefix before the longer text.
/// Texts here never hold NUL (the listing's NULs are dropped).
class NameSlot {
 public:
  NameSlot() = default;
  explicit NameSlot(std::string_view text);
  std::string text() const;
  friend auto operator<=>(const NameSlot&, const NameSlot&) = default;

 private:
  std::uint64_t high_ = 0;  // bytes 1 to 8, first byte highest
  std::uint32_t low_ = 0;   // bytes 9 to 12
  std::uint32_t size_ = 0;
};

/// n + 1 empty slots. "Subscript out of range" for n above kMaxNames, "Out
/// of memory" when the table cannot be had.
std::vector<NameSlot> MakeNameTable(Number name_count,
                                    std::source_location site = std::source_location::current());

/// Exchange sort of n + 1 slots: n passes of n comparisons each, an exchange
/// when a slot is greater than the next, a spinner update after every
/// comparison.
void ExchangeSort(std::vector<NameSlot>& table, Spinner& spinner);

}  // namespace klampakt
