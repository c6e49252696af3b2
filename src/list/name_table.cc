/*
 * Packs names into integer keys, so that sorting compares numbers rather than strings. The caller
 * makes the table, fills all slots but the last, sorts it and unpacks each slot with text().
 */
#include "src/list/name_table.h"

#include <algorithm>
#include <new>
#include <utility>

#include "src/runtime/fatal.h"

namespace klampakt {

NameSlot::NameSlot(std::string_view text) {
  text = text.substr(0, 12);
  size_ = static_cast<std::uint32_t>(text.size());
  // Zero padding keeps the first byte highest: "AB" gives high_ 0x4142000000000000.
  for (std::size_t i = 0; i < 12; ++i) {
    std::uint8_t byte = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    if (i < 8) {
      high_ = high_ << 8 | byte;
    } else {
      low_ = low_ << 8 | byte;
    }
  }
}

std::string NameSlot::text() const {
  std::string text;
  for (std::uint32_t i = 0; i < size_; ++i) {
    text.push_back(static_cast<char>(i < 8 ? high_ >> (56 - 8 * i) : low_ >> (24 - 8 * (i - 8))));
  }
  return text;
}

std::vector<NameSlot> MakeNameTable(Number name_count, std::source_location site) {
  if (name_count > kMaxNames) RaiseFatal(ErrorCode::kSubscriptOutOfRange, site);
  // A negative count becomes 0, still leaving the one slot that ExchangeSort's size() - 1 needs.
  std::size_t n = static_cast<std::size_t>(std::max<Number>(name_count, 0));
  try {
    return std::vector<NameSlot>(n + 1);
  } catch (const std::bad_alloc&) {
    RaiseFatal(ErrorCode::kOutOfMemory, site);
  }
}

void ExchangeSort(std::vector<NameSlot>& table, Spinner& spinner) {
  const std::size_t n = table.size() - 1;
  // The empty last slot moves one place forward per pass, so n passes bring it to the front.
  for (std::size_t pass = 0; pass < n; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      if (table[i] > table[i + 1]) std::swap(table[i], table[i + 1]);
      spinner.DeferredUpdate(kSortingLabel);
    }
  }
  spinner.Flush();
}

}  // namespace klampakt
