/*
 * Takes a file's length through a short-lived handle, passing the caller's site to each file call.
 */
#include "src/repack/size_measurement.h"

#include "src/runtime/files.h"

namespace klampakt {

Number MeasureSize(std::string_view name, std::source_location site) {
  File file = OpenFile(name, OpenMode::kRandom, 128, site);
  Number size = FromLength(file.Length(site));
  file.Close(site);
  return size;
}

}  // namespace klampakt
