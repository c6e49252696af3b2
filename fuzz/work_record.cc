// A work folder's record over any text: whatever a hand or a crash left
// there, what the parser keeps must name only paths inside the folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/archive/partial_name.h"
#include "platform/archive/work_record.h"

namespace {

// Relative, "/" between non-empty parts, none of them "." or "..".
bool InsideFolder(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + at, end - at);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
      return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  archive::WorkRecord record;
  if (!archive::ParseRecord(std::string_view(reinterpret_cast<const char*>(data), size), &record))
    return 0;
  if (record.archive.path.empty()) std::abort();
  for (const std::string& name : record.folders)
    if (!InsideFolder(name)) std::abort();
  for (const archive::PartialFiles& p : record.partials)
    for (std::uint64_t id : p.ids) {
      std::string leaf = archive::PartialName(id);
      if (!InsideFolder(p.folder.empty() ? leaf : p.folder + "/" + leaf) ||
          archive::PartialId(leaf) != id)
        std::abort();
    }
  for (const archive::RecordedFile& file : record.files)
    if (!InsideFolder(std::string(record.NameOf(file)))) std::abort();
  return 0;
}
