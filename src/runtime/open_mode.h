// How a file is opened. Apart from files.h so that the table of errors by
// mode (file_errors.h) does not depend on the files it serves.
#pragma once

namespace klampakt {

enum class OpenMode { kInput, kOutput, kAppend, kRandom };

}  // namespace klampakt
