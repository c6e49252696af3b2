/*
 * Turns text and number items into bytes for a sink and counts the column they reach. Print and
 * Tab send everything through Emit, the one place that writes and moves the column, so zones and
 * tab stops follow from the bytes handed on.
 */
#include "src/runtime/line_printer.h"

#include <algorithm>

#include "src/runtime/step.h"

namespace klampakt {
namespace {

constexpr int kZoneWidth = 14;
constexpr std::string_view kBlanks = "                                ";

}  // namespace

void LinePrinter::Print(std::string_view text, After after, std::source_location site) {
  StepBoundary();
  Emit(text, site);
  switch (after) {
    case After::kNothing: break;
    case After::kEndOfLine: Emit("\r\n", site); break;
    // Column 20 takes 14 - 6 = 8 blanks to reach 28; a column already on a zone start takes a full
    // 14.
    case After::kNextZone: EmitBlanks(kZoneWidth - column_ % kZoneWidth, site); break;
  }
}

void LinePrinter::PrintNumber(Number value, After after, std::source_location site) {
  Print(NumberItem(value), after, site);
}

void LinePrinter::Tab(int n, std::source_location site) {
  StepBoundary();
  const int target = std::max(n, 1) - 1;
  if (column_ > target) Emit("\r\n", site);
  EmitBlanks(target - column_, site);
}

void LinePrinter::Emit(std::string_view bytes, const std::source_location& site) {
  if (bytes.empty()) return;
  // The write comes first: if it throws, the column stays as it was.
  sink_.WriteBytes(bytes, site);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      column_ = 0;
    } else if (byte >= ' ') {
      ++column_;
    }
  }
}

void LinePrinter::EmitBlanks(int count, const std::source_location& site) {
  for (; count > 0; count -= static_cast<int>(kBlanks.size())) {
    Emit(kBlanks.substr(0, std::min(static_cast<std::size_t>(count), kBlanks.size())), site);
  }
}

}  // namespace klampakt
