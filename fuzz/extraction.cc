// pkunzip's extraction over any bytes, into a scratch folder: whatever the
// archive holds, nothing may land beside the folder extracted into, and
// nothing in it may be a link or a file left half-written.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "platform/archive/partial_name.h"
#include "platform/pkunzip/extract.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const klampakt_test::ScratchDir scratch(klampakt_test::ScratchDir::InMemory());
  scratch.Clear();
  std::filesystem::path zip = scratch / "in.zip";
  klampakt_test::WriteHostFile(zip, std::string_view(reinterpret_cast<const char*>(data), size));
  std::filesystem::path out = scratch / "out";
  std::ostringstream messages;
  archive::Extract(zip.string(), out.string(), messages);
  for (const auto& child : std::filesystem::directory_iterator(scratch.path())) {
    if (child.path() != zip && child.path() != out) std::abort();  // escaped the folder
  }
  if (!std::filesystem::exists(out)) return 0;
  for (const auto& made : std::filesystem::recursive_directory_iterator(out)) {
    if (made.is_symlink() || archive::IsPartialExtraction(made.path().filename().string()))
      std::abort();
  }
  return 0;
}
