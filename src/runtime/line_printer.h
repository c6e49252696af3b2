// The file line rule: items written into a text file followed by nothing, the
// next print zone (14 columns) or end of line, and tab to n, over a file
// column counter. A line has no width limit. Files implement TextSink.
#pragma once

#include <source_location>
#include <string_view>

#include "src/runtime/number.h"
#include "src/runtime/screen.h"

namespace klampakt {

/// Where printed bytes go. `site` is the system's call site, for the
/// location of a fatal error the write raises.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void WriteBytes(std::string_view bytes, const std::source_location& site) = 0;
};

class LinePrinter {
 public:
  explicit LinePrinter(TextSink& sink) : sink_(sink) {}

  /// Writes a text item, then what follows it. A step boundary.
  void Print(std::string_view text, After after,
             std::source_location site = std::source_location::current());
  /// Writes a number as its number item, then what follows it. A step boundary.
  void PrintNumber(Number value, After after,
                   std::source_location site = std::source_location::current());
  /// Blanks up to column n - 1 (n below 1 counts as 1), after an end of line
  /// when the column is already past it. A step boundary.
  void Tab(int n, std::source_location site = std::source_location::current());

  /// 0 at open and after every carriage return; +1 per byte of code 32 or more.
  int column() const { return column_; }

 private:
  void Emit(std::string_view bytes, const std::source_location& site);
  void EmitBlanks(int count, const std::source_location& site);
  TextSink& sink_;
  int column_ = 0;
};

}  // namespace klampakt
