// Which error number a DOS condition becomes, by file operation and open
// mode. Kept apart from the files themselves so the whole table reads in one
// place.
#pragma once

#include "platform/dos/dos.h"
#include "src/runtime/fatal.h"
#include "src/runtime/open_mode.h"

namespace klampakt {

/// The stage of an open that failed: making a missing file, or opening it.
enum class OpenStage { kCreate, kOpen };

/// The error of a failed open of a file in `mode` at `stage`.
ErrorCode OpenErrorCode(OpenMode mode, OpenStage stage, dos::Condition condition);

/// The error of a failed read (writing false) or write-out (writing true)
/// of an open file; a full disk is "Disk full".
ErrorCode TransferErrorCode(bool writing, dos::Condition condition);

/// The error of a failed delete or search for files to delete.
ErrorCode DeleteErrorCode(dos::Condition condition);

}  // namespace klampakt
