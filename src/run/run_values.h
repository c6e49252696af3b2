// The values a run keeps from program start to program end (numbers start
// at 0, texts empty, and nothing resets them while the program runs), and
// the names of the files and the folder the steps share. Header only: the
// run, the per-archive step and the savings report all read it.
#pragma once

#include <string>
#include <string_view>

#include "src/runtime/number.h"

namespace klampakt {

/// The work directory, under the current directory.
inline constexpr std::string_view kWorkDirectoryName = ".\\MORVEX";
/// The results log, in the current directory (not the archives' one).
inline constexpr std::string_view kResultsLog = "COMPARE.TXT";
/// The archive list: the listing command writes it, the list builder sorts
/// it in place, the directory run reads it back and deletes it.
inline constexpr std::string_view kListFile = "names.tmp";

struct RunValues {
  std::string directory_path;  ///< upper case, ending in "\" (directory run)
  std::string archive_name;    ///< as the caller built it, used unchanged
  Number size_before = 0;
  Number name_count = 0;       ///< names of the list, archives or not
  Number processed_count = 0;  ///< archives handed to the step in this run
  Number archive_index = 0;    ///< calls of the per-archive step so far
  Number running_total = 0;    ///< bytes saved so far; negative when archives grew
};

}  // namespace klampakt
