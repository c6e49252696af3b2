// pkunzip's extraction over any bytes, into a scratch folder: whatever the
// archive holds, nothing may land beside the folder extracted into.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "fuzz/scratch_dir.h"
#include "platform/archive/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDir scratch;
  scratch.Clear();
  std::filesystem::path zip =
      scratch.Write("in.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  std::filesystem::path out = scratch.path() / "out";
  std::ostringstream messages;
  archive::Extract(zip.string(), out.string(), messages);
  for (const auto& child : std::filesystem::directory_iterator(scratch.path())) {
    if (child.path() != zip && child.path() != out) std::abort();  // escaped the folder
  }
  return 0;
}
