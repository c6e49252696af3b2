/*
 * Decides what becomes of each archive entry and each source file before anything is written.
 * Every central entry is paired with its local record, and the items are put in archive order and
 * checked before any file is matched. Files are then matched by name, size and CRC-32, and a file
 * taken by an entry is marked used, so that later steps pass it over. Files still unused are
 * reported or, with take_new, replace an entry or are added. The plan reaches the caller only on
 * success.
 */
#include "platform/archive/rezip_plan.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <optional>

namespace archive {

namespace {

dos::Status FileCrc(const SourceFile& src, std::uint32_t* crc) {
  File f;
  dos::Status s = File::Open(src.path, O_RDONLY | O_NOFOLLOW, &f);
  return s.ok() ? ReadWithCrc(f, 0, src.size, crc) : s;
}

}  // namespace

dos::Status MakePlan(const File* archive, Layout layout, std::vector<SourceFile> files,
                     bool take_new, Plan* plan, KeptSummary* kept) {
  Plan p;
  p.layout = std::move(layout);
  p.files = std::move(files);
  dos::Status s;
  const std::vector<CentralEntry>& entries = p.layout.entries;

  std::map<std::string, int> file_of;
  // emplace keeps the first index when two files share a name, so the later one never matches an
  // entry.
  for (std::size_t i = 0; i < p.files.size(); ++i)
    file_of.emplace(p.files[i].name, static_cast<int>(i));
  // Filled on demand: entries of one name share a file, which is then read at most once.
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
  // The writer copies gaps by subtracting neighbouring offsets, so the items must ascend. From
  // here on an item's index is not its central index; use item.central.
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
    auto it = file_of.find(e.name);
    if (it == file_of.end() || e.encrypted() || e.directory()) continue;
    int f = it->second;
    const SourceFile& src = p.files[static_cast<std::size_t>(f)];
    if (e.usize == src.size) {
      if (!crcs[static_cast<std::size_t>(f)]) crcs[static_cast<std::size_t>(f)] = src.crc;
      if (!crcs[static_cast<std::size_t>(f)]) {
        std::uint32_t crc = 0;
        s = FileCrc(src, &crc);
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
        // Set even when the entry is merely carried, or the file would be added a second time.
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
    int f = file_of[name];
    // Some entry already holds this content: with two entries A of which only the first matches,
    // the second stays as it is.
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
