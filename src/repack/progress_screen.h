// The progress screen of the per-archive step, drawn in the work area in
// three groups: the analysing screen before the unzip command, the rezipping
// marker before the rezip command, the outcome line once the size after is
// known. Lines are centred on measured lengths, which are not always the
// lengths printed.
#pragma once

#include <string_view>

#include "src/runtime/number.h"

namespace klampakt {

/// Analysing screen, its first two actions: clear the print window, colour 0.
void ClearProgressScreen();

/// Analysing screen, its lines: "PROCESSING I OF N" at row 13, the running
/// total at row 15 when it is above 0, "ANALYSING: name size BYTES" at row
/// 18. Returns the analysing line's measured length for the rezipping
/// marker. An archive name too long to centre is "Illegal function call",
/// raised once rows 13 and 15 are drawn.
int ShowAnalysingLines(Number archive_index, Number name_count, Number running_total,
                       std::string_view archive_name, Number size_before);

/// "REZIPPING: " over "ANALYSING: ", the rest of row 18 left as it is.
void ShowRezippingMarker(int analysing_length);

/// Row 20: "SAVINGS: " and the saving when it is above 0, centred on the
/// running total's text; otherwise "ALREADY COMPRESSED TO MAX!" at column 28.
void ShowOutcomeLine(Number saving, Number running_total);

}  // namespace klampakt
