#include "platform/archive/rezip_plan.h"

#include <fcntl.h>
#include <libdeflate.h>

#include <algorithm>
#include <map>
#include <optional>

namespace archive {

bool Plan::changes() const {
  return std::any_of(items.begin(), items.end(), [](const PlanItem& i) {
    return i.action == Action::kReplace || i.action == Action::kAdd;
  });
}

dos::Status FileCrc(const std::string& path, std::uint32_t* crc) {
  File f;
  dos::Status s = File::Open(path, O_RDONLY | O_NOFOLLOW, &f);
  if (!s.ok()) return s;
  std::uint64_t size = 0, at = 0;
  s = f.Size(&size);
  std::vector<unsigned char> buf(1 << 20);
  std::uint32_t c = 0;
  while (s.ok() && at < size) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - at));
    s = f.ReadAt(at, buf.data(), n);
    c = static_cast<std::uint32_t>(libdeflate_crc32(c, buf.data(), n));
    at += n;
  }
  *crc = c;
  return s;
}

dos::Status MakePlan(const File* archive, const std::string& dir, Plan* plan, std::ostream& messages) {
  Plan p;
  dos::Status s = ListFiles(dir, &p.files, &p.folders, messages);
  if (!s.ok()) return s;
  p.held.assign(p.files.size(), false);
  if (archive != nullptr) {
    s = ReadLayout(*archive, &p.layout);
    if (!s.ok()) return s;
  }
  const std::vector<CentralEntry>& entries = p.layout.entries;

  std::map<std::string, int> file_of;
  for (std::size_t i = 0; i < p.files.size(); ++i) file_of.emplace(p.files[i].name, static_cast<int>(i));
  std::vector<std::optional<std::uint32_t>> crcs(p.files.size());
  std::vector<bool> used(p.files.size(), false);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    PlanItem item;
    item.central = static_cast<int>(i);
    s = ReadLocal(*archive, p.layout, entries[i], &item.local);
    if (!s.ok()) return s;
    p.items.push_back(std::move(item));
  }
  std::sort(p.items.begin(), p.items.end(),
            [](const PlanItem& a, const PlanItem& b) { return a.local.offset < b.local.offset; });
  for (std::size_t i = 1; i < p.items.size(); ++i)
    if (p.items[i].local.offset < p.items[i - 1].local.end())
      return dos::Status::Error(dos::Condition::kIoError, "entries overlap");

  // Content is unchanged when size and CRC-32 agree; then only the stream
  // may change, which needs a data descriptor we can find.
  std::map<std::string, std::size_t> last_of;  // name -> its last replaceable item
  for (std::size_t k = 0; k < p.items.size(); ++k) {
    PlanItem& item = p.items[k];
    const CentralEntry& e = entries[static_cast<std::size_t>(item.central)];
    auto it = file_of.find(e.name);
    if (it == file_of.end() || e.encrypted() || e.directory()) continue;
    int f = it->second;
    const SourceFile& src = p.files[static_cast<std::size_t>(f)];
    if (e.usize == src.size && item.local.descriptor_found) {
      if (!crcs[static_cast<std::size_t>(f)]) {
        std::uint32_t crc = 0;
        s = FileCrc(src.path, &crc);
        if (!s.ok()) return s;
        crcs[static_cast<std::size_t>(f)] = crc;
      }
      if (*crcs[static_cast<std::size_t>(f)] == e.crc) {
        item.action = Action::kRecompress;
        item.file = f;
        p.held[static_cast<std::size_t>(f)] = true;
        used[static_cast<std::size_t>(f)] = true;
        continue;
      }
    }
    last_of[e.name] = k;
  }
  // A changed file replaces the last entry of its name (the one pkunzip
  // wrote last); earlier ones of that name stay as they are.
  for (const auto& [name, k] : last_of) {
    int f = file_of[name];
    if (used[static_cast<std::size_t>(f)]) continue;
    p.items[k].action = Action::kReplace;
    p.items[k].file = f;
    used[static_cast<std::size_t>(f)] = true;
  }
  for (std::size_t f = 0; f < p.files.size(); ++f) {
    if (used[f]) continue;
    PlanItem item;
    item.action = Action::kAdd;
    item.file = static_cast<int>(f);
    p.items.push_back(std::move(item));
  }
  *plan = std::move(p);
  return dos::Status::Ok();
}

}  // namespace archive
