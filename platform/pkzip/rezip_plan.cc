#include "platform/pkzip/rezip_plan.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <optional>

namespace archive {

namespace {

dos::Status FileCrc(const std::string& path, std::uint64_t size, std::uint32_t* crc) {
  File f;
  dos::Status s = File::Open(path, O_RDONLY | O_NOFOLLOW, &f);
  return s.ok() ? ReadWithCrc(f, 0, size, crc) : s;
}

}  // namespace

dos::Status MakePlan(const File* archive, Layout layout, const std::string& dir,
                     std::vector<SourceFile> files, bool take_new, Plan* plan, KeptSummary* kept) {
  Plan p;
  p.layout = std::move(layout);
  p.dir = dir;
  p.files = std::move(files);
  dos::Status s;
  const std::vector<CentralEntry>& entries = p.layout.entries;

  // Found by name in the files sorted by name, as they come (no map of a
  // hundred thousand names beside them); the first of a name stands for it.
  auto by_name = [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; };
  if (!std::is_sorted(p.files.begin(), p.files.end(), by_name))
    std::stable_sort(p.files.begin(), p.files.end(), by_name);
  auto file_of = [&p](const std::string& name) {
    auto it =
        std::lower_bound(p.files.begin(), p.files.end(), name,
                         [](const SourceFile& f, const std::string& n) { return f.name < n; });
    return it != p.files.end() && it->name == name ? static_cast<int>(it - p.files.begin()) : -1;
  };
  std::vector<std::optional<std::uint32_t>> crcs(p.files.size());
  std::vector<bool> used(p.files.size(), false);

  p.items.reserve(entries.size() + (take_new ? p.files.size() : 0));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PlanItem item;
    item.central = static_cast<int>(i);
    s = ReadLocal(*archive, p.layout, entries[i], &item.local);
    if (!s.ok()) return s;
    p.items.push_back(std::move(item));
  }
  std::sort(p.items.begin(), p.items.end(),
            [](const PlanItem& a, const PlanItem& b) { return a.local.offset < b.local.offset; });
  std::vector<const LocalEntry*> locals;
  for (const PlanItem& item : p.items) locals.push_back(&item.local);
  s = CheckApart(std::move(locals));
  if (!s.ok()) return s;

  // Content is unchanged when size and CRC-32 agree; then only the stream
  // may change, which needs a data descriptor we can find: without one the
  // entry is carried as it is.
  std::map<std::string, std::size_t> last_of;  // name -> its last replaceable item
  for (std::size_t k = 0; k < p.items.size(); ++k) {
    PlanItem& item = p.items[k];
    const CentralEntry& e = entries[static_cast<std::size_t>(item.central)];
    int f = file_of(e.name);
    if (f < 0 || e.encrypted() || e.directory()) continue;
    const SourceFile& src = p.files[static_cast<std::size_t>(f)];
    if (e.usize == src.size) {
      if (!crcs[static_cast<std::size_t>(f)]) crcs[static_cast<std::size_t>(f)] = src.crc;
      if (!crcs[static_cast<std::size_t>(f)]) {
        std::uint32_t crc = 0;
        s = FileCrc(p.PathOf(src), src.size, &crc);
        if (!s.ok()) return s;
        crcs[static_cast<std::size_t>(f)] = crc;
      }
      if (*crcs[static_cast<std::size_t>(f)] == e.crc) {
        if (item.local.descriptor_found) {
          item.action = Action::kRecompress;
          item.file = f;
        } else {
          kept->Add("data descriptor missing or wrong");
        }
        used[static_cast<std::size_t>(f)] = true;
        continue;
      }
    }
    last_of[e.name] = k;
  }
  if (!take_new) {
    for (std::size_t f = 0; f < p.files.size(); ++f)
      if (!used[f]) kept->Add("changed since it was extracted");
    *plan = std::move(p);
    return dos::Status::Ok();
  }
  // A changed file replaces the last entry of its name (the one pkunzip
  // wrote last); earlier ones of that name stay as they are.
  for (const auto& [name, k] : last_of) {
    int f = file_of(name);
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
