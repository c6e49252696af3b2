// A typed or passed DOS name: its canonical form over any bytes, and, for a
// name below the scratch folder the target works in, where it resolves and
// which entries its pattern matches, among names that need short aliases.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

// A canonical name: "C:\" and parts of 8.3 shape in upper case.
void CheckCanonical(const dos::DosName& name) {
  std::string joined = "C:\\";
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    const std::string& part = name.parts[i];
    std::size_t dot = part.find('.');
    std::size_t base = dot == std::string::npos ? part.size() : dot;
    std::size_t ext = dot == std::string::npos ? 0 : part.size() - dot - 1;
    if (part.empty() || base > 8 || ext > 3) std::abort();
    for (char c : part)
      if (c >= 'a' && c <= 'z') std::abort();
    joined += (i ? "\\" : "") + part;
  }
  if (name.canonical != joined) std::abort();
}

const klampakt_test::ScratchDir& Scratch() {
  static const klampakt_test::ScratchDir scratch(klampakt_test::ScratchDir::InMemory());
  static const bool made = [] {
    for (const char* dir : {"My Downloads", "sub", "sub/deeper.d"})
      std::filesystem::create_directories(scratch / dir);
    for (const char* file : {"Project Notes 2024.zip", "a.zip", "A.ZIP.bak", "LONGFILENAME.TXT",
                             "My Downloads/x.zip", "sub/deeper.d/y"})
      klampakt_test::WriteHostFile(scratch / file, "");
    std::filesystem::current_path(scratch.path());
    return true;
  }();
  (void)made;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch();
  if (size == 0) return 0;
  dos::Wildcards wildcards = data[0] & 1 ? dos::Wildcards::kAllow : dos::Wildcards::kRefuse;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  dos::DosName name;
  if (!dos::Canonicalize(text, wildcards, &name).ok()) return 0;
  CheckCanonical(name);
  // Only names below the scratch folder reach the host, so that no run
  // lists a large folder of the machine.
  static const std::string here = dos::CurrentDirectory() + "\\";
  if (!name.canonical.starts_with(here)) return 0;
  dos::Resolved resolved;
  dos::Resolve(name, &resolved);
  if (wildcards == dos::Wildcards::kAllow) {
    std::string dir;
    std::vector<dos::Entry> matches;
    dos::FindMatches(text, false, &dir, &matches);
  }
  return 0;
}
