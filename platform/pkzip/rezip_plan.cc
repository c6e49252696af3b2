#include "platform/pkzip/rezip_plan.h"

#include <fcntl.h>

#include <algorithm>
#include <map>

#include "platform/zip/le_bytes.h"

namespace archive {

namespace {

dos::Status FileCrc(const std::string& path, std::uint64_t size, std::uint32_t* crc) {
  File f;
  dos::Status s = File::Open(path, O_RDONLY | O_NOFOLLOW, &f);
  return s.ok() ? ReadWithCrc(f, 0, size, crc) : s;
}

// The index in `files` (sorted by name) of the first file named `name`, or
// -1: found as they come, with no map of a hundred thousand names beside them.
int FileOf(const std::vector<SourceFile>& files, std::string_view name) {
  auto it = std::lower_bound(files.begin(), files.end(), name,
                             [](const SourceFile& f, std::string_view n) { return f.name < n; });
  return it != files.end() && it->name == name ? static_cast<int>(it - files.begin()) : -1;
}

// The old entries by the position of their local records, which must not
// overlap. `archive` is null only for a new archive, which has none. The
// headers are reserved for as long as the central records have them.
dos::Status ReadItems(const File* archive, Plan* p) {
  if (archive == nullptr) return dos::Status::Ok();
  const std::vector<CentralEntry>& entries = p->layout.entries;
  std::size_t guess = 0;
  for (const CentralEntry& e : entries)
    guess += kLocalFixed + e.extra().size() + (e.has_descriptor() ? kLongestDescriptor : 0);
  p->headers.reserve(guess);
  LocalEntry local;
  FileWindow window(*archive);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    dos::Status s = ReadLocal(&window, p->layout, entries[i], &local);
    if (!s.ok()) return s;
    PlanItem item;
    item.central = static_cast<int>(i);
    item.header_at = p->headers.size();
    item.header_length = static_cast<std::uint32_t>(local.raw.size());
    item.descriptor_length = local.descriptor_length;
    item.descriptor_found = local.descriptor_found;
    std::string_view raw = local.raw, name = entries[i].name();
    item.name_shared = Get16(U(raw) + local::kNameLength) == name.size() &&
                       raw.substr(kLocalFixed, name.size()) == name;
    if (item.name_shared) {
      p->headers += raw.substr(0, kLocalFixed);
      p->headers += raw.substr(kLocalFixed + name.size());
    } else {
      p->headers += raw;
    }
    p->headers += local.descriptor();
    p->items.push_back(item);
  }
  p->headers.shrink_to_fit();
  std::sort(p->items.begin(), p->items.end(),
            [p](const PlanItem& a, const PlanItem& b) { return p->OffsetOf(a) < p->OffsetOf(b); });
  std::vector<Span> spans;
  spans.reserve(p->items.size());
  for (const PlanItem& item : p->items) spans.push_back({p->OffsetOf(item), p->EndOf(item)});
  return CheckApart(std::move(spans));
}

// Matches the files against the old entries; a file is used once it stands
// for an entry.
class Matcher {
 public:
  explicit Matcher(Plan* p) : p_(*p), used_(p->files.size(), false) {}

  // Content is unchanged when size and CRC-32 agree; then only the stream
  // may change, which needs a data descriptor we can find: without one the
  // entry is carried as it is.
  dos::Status MatchUnchanged(KeptSummary* kept) {
    for (std::size_t k = 0; k < p_.items.size(); ++k) {
      PlanItem& item = p_.items[k];
      const CentralEntry& e = p_.layout.entries[static_cast<std::size_t>(item.central)];
      int f = FileOf(p_.files, e.name());
      if (f < 0 || e.encrypted() || e.directory()) continue;
      bool same = false;
      dos::Status s = SameContent(e, static_cast<std::size_t>(f), &same);
      if (!s.ok()) return s;
      if (!same) {
        last_of_[e.name()] = k;
        continue;
      }
      if (item.descriptor_found) {
        item.action = Action::kRecompress;
        item.file = f;
      } else {
        kept->Add("data descriptor missing or wrong");
      }
      used_[static_cast<std::size_t>(f)] = true;
    }
    return dos::Status::Ok();
  }

  void NoteLeftOut(KeptSummary* kept) const {
    for (std::size_t f = 0; f < p_.files.size(); ++f)
      if (!used_[f]) kept->Add("changed since it was extracted");
  }

  // A changed file replaces the last entry of its name (the one pkunzip
  // wrote last); earlier ones of that name stay as they are. The others are
  // added at the end.
  void PlaceChanged() {
    for (const auto& [name, k] : last_of_) {
      int f = FileOf(p_.files, name);
      if (used_[static_cast<std::size_t>(f)]) continue;
      p_.items[k].action = Action::kReplace;
      p_.items[k].file = f;
      used_[static_cast<std::size_t>(f)] = true;
    }
    for (std::size_t f = 0; f < p_.files.size(); ++f) {
      if (used_[f]) continue;
      PlanItem item;
      item.action = Action::kAdd;
      item.file = static_cast<int>(f);
      p_.items.push_back(item);
    }
  }

 private:
  // Whether file `f` holds entry `e`'s content; its CRC-32 is read at most
  // once, and only for a file of the entry's size.
  dos::Status SameContent(const CentralEntry& e, std::size_t f, bool* same) {
    SourceFile& src = p_.files[f];
    *same = false;
    if (e.usize != src.size) return dos::Status::Ok();
    if (!src.crc_known) {
      dos::Status s = FileCrc(p_.PathOf(src), src.size, &src.crc);
      if (!s.ok()) return s;
      src.crc_known = true;
    }
    *same = src.crc == e.crc();
    return dos::Status::Ok();
  }

  Plan& p_;
  std::vector<bool> used_;
  std::map<std::string_view, std::size_t> last_of_;  // name -> its last replaceable item
};

}  // namespace

std::size_t Plan::StoredLength(const PlanItem& item) const {
  return item.header_length -
         (item.name_shared ? layout.entries[static_cast<std::size_t>(item.central)].name().size()
                           : 0);
}

std::string Plan::HeaderOf(const PlanItem& item) const {
  std::string_view stored = std::string_view(headers).substr(item.header_at, StoredLength(item));
  if (!item.name_shared) return std::string(stored);
  std::string header(stored.substr(0, kLocalFixed));
  header += layout.entries[static_cast<std::size_t>(item.central)].name();
  header += stored.substr(kLocalFixed);
  return header;
}

dos::Status MakePlan(const File* archive, Layout layout, const std::string& dir,
                     std::vector<SourceFile> files, FileNames names, bool take_new, Plan* plan,
                     KeptSummary* kept) {
  Plan p;
  p.layout = std::move(layout);
  p.dir = dir;
  p.files = std::move(files);
  p.names = std::move(names);
  // The first file of a name stands for it.
  auto by_name = [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; };
  if (!std::is_sorted(p.files.begin(), p.files.end(), by_name))
    std::stable_sort(p.files.begin(), p.files.end(), by_name);
  p.items.reserve(p.layout.entries.size() + (take_new ? p.files.size() : 0));
  dos::Status s = ReadItems(archive, &p);
  if (!s.ok()) return s;
  Matcher matcher(&p);
  s = matcher.MatchUnchanged(kept);
  if (!s.ok()) return s;
  if (take_new) matcher.PlaceChanged();
  else matcher.NoteLeftOut(kept);
  *plan = std::move(p);
  return dos::Status::Ok();
}

}  // namespace archive
