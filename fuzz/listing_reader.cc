// The archive list builder over any listing: whole lines read, names taken
// from them, sorted and written back as names.tmp.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "src/list/archive_list.h"
#include "src/runtime/fatal.h"
#include "src/runtime/files.h"
#include "src/runtime/screen.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const klampakt_test::ScratchDir scratch(klampakt_test::ScratchDir::InMemory());
  static const bool entered = (std::filesystem::current_path(scratch.path()), true);
  (void)entered;
  scratch.Clear();
  klampakt_test::WriteHostFile(scratch / "names.tmp",
                               std::string_view(reinterpret_cast<const char*>(data), size));
  // The work area the builder draws in, as the directory run leaves it.
  klampakt::Screen& screen = klampakt::TheScreen();
  screen.SetWindow(12, 24);
  screen.SetColors(0, 7);
  klampakt::Number count = 0;
  try {
    klampakt::BuildArchiveList(count);
  } catch (const klampakt::FatalError&) {
  }
  klampakt::CloseAll();
  return 0;
}
