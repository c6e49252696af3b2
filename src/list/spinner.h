// The activity mark of the archive list builder: a label at row 13, column 65
// and a turning character after it. One spinner lives for one call of the
// builder, so the rotation carries on from reading into sorting and writing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/events.h"

namespace klampakt {

inline constexpr std::string_view kReadingLabel = "  READING: ";
inline constexpr std::string_view kSortingLabel = "  SORTING: ";
inline constexpr std::string_view kWritingLabel = "  WRITING: ";

class Spinner {
 public:
  /// One spinner update: the label in colour 0, the character chosen by the
  /// previous update in colour 5 followed by end of line, then the next
  /// character chosen and colour 0 set.
  void Update(std::string_view label);

  /// One update inside a tight loop (the sort makes n x n of them). Nothing
  /// can see the screen between two step boundaries that find no event, so
  /// the rotation advances at once and the screen is drawn only when a frame
  /// or a quit request is due, and at Flush: what can be seen is exactly
  /// what the same number of Update calls would show.
  void DeferredUpdate(std::string_view label) {
    label_ = label;
    ++pending_;
    if (console::PendingEvents() != 0) [[unlikely]]
      Flush();
  }
  /// Draws the deferred updates as the last of them would have.
  void Flush();

  /// The character the next update shows: "", "\", "|", "-" or "/".
  std::string_view character() const;

 private:
  int step_ = 0;  // 0 before the first update, then 1 to 4
  std::uint64_t pending_ = 0;
  std::string_view label_;
};

}  // namespace klampakt
