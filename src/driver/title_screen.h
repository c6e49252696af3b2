// The framed title drawn once at start-up in rows 1 to 11. It stays for the
// whole run: every later screen is drawn in the work area below it.
#pragma once

#include <string_view>

namespace klampakt {

/// The four credit lines: the first from row 5, column 20, the second from
/// row 7, column 29, the third and fourth together from row 9, column 12;
/// each ends before column 79 so the side bars stay whole.
inline constexpr std::string_view kCredits[4] = {
    "Rezips every archive at the strongest Deflate there is",
    "Your files stay, the bytes go",
    "Shared freely among friends of small archives. ",
    "Enjoy!",
};

/// Draws the title on TheScreen(). Expects the default window and colours 7
/// on 0; leaves the window at rows 10 to 12, colours 1 on 11, the cursor at
/// row 12, column 1.
void DrawTitleScreen();

}  // namespace klampakt
