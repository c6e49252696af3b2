// The screen as start-up leaves it (the title above a blank work area), cell
// by cell, for the tests that look at it on the model and on a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/text_display.h"
#include "src/driver/title_screen.h"

namespace klampakt_test {

inline console::TextDisplay TitleAfterStartUp() {
  constexpr std::uint8_t kFrame = 0x31;    // blue on background 11, shown as cyan
  constexpr std::uint8_t kCleared = 0x37;  // the title's clear, before blue is set
  console::TextDisplay d;
  auto put = [&d](int row, int col, std::string_view text, std::uint8_t attr) {
    for (char c : text) d.at(row, col++) = {static_cast<std::uint8_t>(c), attr};
  };
  for (int row = 1; row <= 25; ++row)
    put(row, 1, std::string(80, ' '), row <= 11 ? kCleared : 0x70);
  const std::string bar(80, '\xDB');
  put(1, 1, bar, kFrame);
  put(11, 1, bar, kFrame);
  for (int row = 2; row <= 10; ++row) {
    for (int col : {1, 2, 79, 80}) put(row, col, "\xDB", kFrame);
  }
  put(3, 8, "VORANTIS SOFTWARE'S ", 0x3F);
  put(3, 28, "* KLAMPAKT * ", 0x35);
  put(3, 41, "MAXIMUM COMPRESSION UTILITY 1.1", 0x3F);
  put(5, 20, klampakt::kCredits[0], 0x38);
  put(7, 29, klampakt::kCredits[1], 0x34);
  put(9, 12, klampakt::kCredits[2], 0x31);
  put(9, 12 + static_cast<int>(klampakt::kCredits[2].size()), klampakt::kCredits[3], 0x3E);
  return d;
}

}  // namespace klampakt_test
