// The file field rule over any file content: text and number fields read in
// an order the input chooses, until the data ends. A fatal error (input past
// end, overflow) is the rule's own answer; anything else is a finding.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "src/runtime/fatal.h"
#include "src/runtime/field_reader.h"
#include "src/runtime/files.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const klampakt_test::ScratchDir scratch(klampakt_test::ScratchDir::InMemory());
  static const bool entered = (std::filesystem::current_path(scratch.path()), true);
  (void)entered;
  if (size == 0) return 0;
  // The first byte's bits choose the kinds of the fields, one bit each.
  unsigned kinds = data[0];
  klampakt_test::WriteHostFile(scratch / "F.TXT",
                               std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    klampakt::File file = klampakt::OpenFile("F.TXT", klampakt::OpenMode::kInput);
    for (unsigned i = 0; !file.AtEnd(); ++i) {
      if ((kinds >> (i % 8)) & 1) {
        klampakt::ReadNumberField(file);
      } else {
        klampakt::ReadTextField(file);
      }
    }
  } catch (const klampakt::FatalError&) {
  }
  klampakt::CloseAll();
  return 0;
}
