// The archive list builder: turns the directory listing that the listing
// command wrote into names.tmp into the sorted list of names, one 12-character
// name per line, through the name scratch file names.srt.
#pragma once

#include "src/runtime/number.h"

namespace klampakt {

/// Builds the list; adds 1 to `name_count` for every name made. On return
/// names.tmp holds the sorted list, names.srt is gone and the foreground
/// colour is 0. REQUIRES: the print window is the work area.
void BuildArchiveList(Number& name_count);

}  // namespace klampakt
