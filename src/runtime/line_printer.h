// The file line rule: items written into a text file followed by nothing, the
// next print zone (14 columns) or end of line, and tab to n, over a file
// column counter. Files implement TextSink.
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

  void Print(std::string_view text, After after,
             std::source_location site = std::source_location::current());
  void PrintNumber(Number value, After after,
                   std::source_location site = std::source_location::current());
  void Tab(int n, std::source_location site = std::source_location::current());

  /// 0 at open and after every carriage return; +1 per byte of code 32 or more.
  int column() const { return column_; }

 private:
  void Emit(std::string_view bytes, const std::source_location& site);
  TextSink& sink_;
  int column_ = 0;
};

}  // namespace klampakt
