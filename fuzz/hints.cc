// The hint after a fatal report reads the text the user typed: any bytes as
// an archive name or a folder, below a scratch folder whose names need
// aliases, for every error number a hint may answer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "src/driver/hints.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

const klampakt_test::ScratchDir& Scratch() {
  static const klampakt_test::ScratchDir scratch(klampakt_test::ScratchDir::InMemory());
  static const bool made = [] {
    for (const char* dir : {"My Downloads", "zips", "empty/sub"})
      std::filesystem::create_directories(scratch / dir);
    for (const char* file : {"zips/doc-python3.zip", "zips/A.ZIP", "My Downloads/x.zip"})
      klampakt_test::WriteHostFile(scratch / file, "PK");
    std::filesystem::current_path(scratch.path());
    return true;
  }();
  (void)made;
  return scratch;
}

constexpr klampakt::ErrorCode kCodes[] = {
    klampakt::ErrorCode::kPathFileAccessError, klampakt::ErrorCode::kBadFileName,
    klampakt::ErrorCode::kPathNotFound, klampakt::ErrorCode::kFileNotFound,
    klampakt::ErrorCode::kDiskFull};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const klampakt_test::ScratchDir& scratch = Scratch();
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Only names below the scratch folder, so that no run lists a large
  // folder of the machine: as typed there, or from its Linux or DOS path.
  if (rest.find("..") != std::string_view::npos || rest.starts_with('/') ||
      rest.starts_with('\\') || rest.find(':') != std::string_view::npos) {
    return 0;
  }
  static const std::string linux_here = scratch.path() + "/";
  static const std::string dos_here = dos::CurrentDirectory() + "\\";
  const int prefix = (data[0] >> 4) % 3;
  std::string typed = (prefix == 1 ? linux_here : prefix == 2 ? dos_here : "") + std::string(rest);
  const auto site =
      data[0] & 8 ? klampakt::HintSite::kFolderWithoutArchive : klampakt::HintSite::kNamedArchive;
  const klampakt::ErrorCode code = kCodes[(data[0] & 7) % std::size(kCodes)];
  if (std::optional<std::string> hint = klampakt::HintFor(site, typed, code)) {
    if (hint->empty() || hint->find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
