// The savings report: the results log turned into klampaKT.rpt, one line per
// logged archive with its sizes, and the total saved over the whole log.
#pragma once

#include "src/runtime/number.h"

namespace klampakt {

/// The sums of the sizes read back from the results log, each rounded to a
/// number value after every addition.
struct SavingsTotals {
  Number before = 0;
  Number after = 0;
  /// The total saved: the difference, rounded once.
  Number Saved() const { return Store(static_cast<long double>(before) - after); }
};

/// Shows "Creating Report..." and writes klampaKT.rpt from COMPARE.TXT;
/// closes every open file. The log is opened first, so a missing log is
/// "File not found" with an earlier report left intact.
SavingsTotals WriteSavingsReport(Number processed_count);

}  // namespace klampakt
