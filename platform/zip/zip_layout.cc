#include "platform/zip/zip_layout.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/zip/archive_error.h"
#include "platform/zip/le_bytes.h"

namespace archive {
namespace {

dos::Status Damaged(const std::string& what) { return ArchiveFault(ArchiveError::kDamaged, what); }

dos::Status NotZip() { return ArchiveFault(ArchiveError::kNotZip, "not a ZIP archive"); }

// Zip64 fields appear only for the 32-bit fields that hold their maximum, in
// this order: uncompressed size, compressed size, local header offset.
bool ApplyZip64(std::string_view extra, CentralEntry* e, bool want_usize, bool want_csize,
                bool want_offset) {
  auto data = FindExtra(extra, kZip64ExtraId);
  if (!data) return !(want_usize || want_csize || want_offset);
  std::size_t pos = 0;
  auto take = [&](std::uint64_t* v) {
    if (pos + 8 > data->size()) return false;
    *v = Get64(U(*data) + pos);
    pos += 8;
    return true;
  };
  if (want_usize && !take(&e->usize)) return false;
  if (want_csize && !take(&e->csize)) return false;
  if (want_offset && !take(&e->local_offset)) return false;
  return true;
}

dos::Status ParseCentral(std::string_view cd, std::vector<CentralEntry>* out) {
  std::size_t pos = 0;
  while (pos < cd.size()) {
    if (cd.size() - pos < kCentralFixed || Get32(U(cd) + pos) != kCentralSig) {
      // Some writers leave a digital signature or padding after the last
      // record; anything else means the directory is damaged.
      if (cd.size() - pos >= 4 && Get32(U(cd) + pos) == kDigitalSignatureSig) break;
      return Damaged("damaged central directory");
    }
    const unsigned char* p = U(cd) + pos;
    std::size_t n = Get16(p + central::kNameLength), m = Get16(p + central::kExtraLength),
                k = Get16(p + central::kCommentLength);
    std::size_t len = kCentralFixed + n + m + k;
    if (pos + len > cd.size()) return Damaged("truncated central directory");
    CentralEntry e;
    e.View(cd.substr(pos, len));
    e.csize = Get32(p + central::kCsize);
    e.usize = Get32(p + central::kUsize);
    e.local_offset = Get32(p + central::kLocalOffset);
    if (Get16(p + central::kDiskStart) != 0 && Get16(p + central::kDiskStart) != kMax16)
      return Damaged("multi-disk archive");
    if (!ApplyZip64(e.extra(), &e, e.usize == kMax32, e.csize == kMax32, e.local_offset == kMax32))
      return Damaged("damaged Zip64 field");
    out->push_back(std::move(e));
    pos += len;
  }
  return dos::Status::Ok();
}

// The end record is the last signature in the final 64 KiB whose comment
// length reaches no further than the end of the file.
bool FindEnd(const std::string& tail, std::uint64_t tail_start, std::uint64_t file_size,
             std::uint64_t* end_offset) {
  if (tail.size() < kEndFixed) return false;
  for (std::size_t i = tail.size() - kEndFixed + 1; i-- > 0;) {
    const unsigned char* p = U(tail) + i;
    if (Get32(p) != kEndSig) continue;
    std::uint64_t at = tail_start + i;
    if (at + kEndFixed + Get16(p + end_record::kCommentLength) <= file_size) {
      *end_offset = at;
      return true;
    }
  }
  return false;
}

// Where the end records say the central directory lies, before the prefix
// shift is known.
struct DirectoryPlace {
  std::uint64_t count = 0;        ///< entries
  std::uint64_t recorded_at = 0;  ///< recorded offset
  std::uint64_t end = 0;          ///< file position the directory ends at
};

dos::Status ReadEnd(const File& file, Layout* l, DirectoryPlace* place) {
  if (l->file_size < kEndFixed) return NotZip();
  std::uint64_t tail_len = std::min<std::uint64_t>(l->file_size, kMax16 + kEndFixed);
  std::string tail(tail_len, '\0');
  dos::Status s = file.ReadAt(l->file_size - tail_len, tail.data(), tail.size());
  if (!s.ok()) return s;
  if (!FindEnd(tail, l->file_size - tail_len, l->file_size, &l->end_offset)) return NotZip();
  l->end_raw = tail.substr(l->end_offset - (l->file_size - tail_len));
  const unsigned char* e = U(l->end_raw);
  if (Get16(e + end_record::kDisk) != 0 || Get16(e + end_record::kDirectoryDisk) != 0)
    return Damaged("multi-disk archive");
  place->count = Get16(e + end_record::kEntries);
  l->cd_size = Get32(e + end_record::kDirectorySize);
  place->recorded_at = Get32(e + end_record::kDirectoryOffset);
  place->end = l->end_offset;
  return dos::Status::Ok();
}

// The locator's offset is recorded like every other; the record sits right
// before the locator, which also gives the prefix shift. Sets `at` to the
// record's file position.
bool FindZip64End(const File& file, std::uint64_t locator_at, std::uint64_t recorded,
                  std::uint64_t* at) {
  std::string head(kZip64EndFixed, '\0');
  // As recorded, then as in a prefix-relative archive: ending at the locator.
  for (std::uint64_t candidate : {recorded, locator_at - kZip64EndFixed}) {
    if (candidate + kZip64EndFixed <= locator_at &&
        file.ReadAt(candidate, head.data(), kZip64EndFixed).ok() &&
        Get32(U(head)) == kZip64EndSig &&
        candidate + zip64_end::kSizeCountsFrom + Get64(U(head) + zip64_end::kSize) == locator_at) {
      *at = candidate;
      return true;
    }
  }
  return false;
}

// The Zip64 end record, when a locator precedes the end record, overrides
// the end record's count, size and offset.
dos::Status ReadZip64End(const File& file, Layout* l, DirectoryPlace* place) {
  if (l->end_offset < kZip64LocatorSize) return dos::Status::Ok();
  std::uint64_t locator_at = l->end_offset - kZip64LocatorSize;
  std::string loc(kZip64LocatorSize, '\0');
  dos::Status s = file.ReadAt(locator_at, loc.data(), loc.size());
  if (!s.ok()) return s;
  if (Get32(U(loc)) != kZip64LocatorSig) return dos::Status::Ok();
  l->zip64 = true;
  l->locator_raw = loc;
  std::uint64_t at = 0;
  if (locator_at < kZip64EndFixed ||
      !FindZip64End(file, locator_at, Get64(U(loc) + zip64_locator::kEndOffset), &at))
    return Damaged("damaged Zip64 end record");
  l->zip64_end_offset = at;
  l->zip64_end_raw.assign(locator_at - at, '\0');
  s = file.ReadAt(at, l->zip64_end_raw.data(), l->zip64_end_raw.size());
  if (!s.ok()) return s;
  const unsigned char* z = U(l->zip64_end_raw);
  place->count = Get64(z + zip64_end::kEntries);
  l->cd_size = Get64(z + zip64_end::kDirectorySize);
  place->recorded_at = Get64(z + zip64_end::kDirectoryOffset);
  place->end = at;
  return dos::Status::Ok();
}

dos::Status ReadDirectory(const File& file, const DirectoryPlace& place, Layout* l) {
  if (l->cd_size > place.end) return Damaged("truncated central directory");
  l->cd_offset = place.end - l->cd_size;
  if (l->cd_offset < place.recorded_at) return Damaged("truncated central directory");
  l->delta = static_cast<std::int64_t>(l->cd_offset - place.recorded_at);

  auto cd = std::make_unique<std::string>(l->cd_size, '\0');
  dos::Status s = file.ReadAt(l->cd_offset, cd->data(), cd->size());
  if (!s.ok()) return s;
  // Room for every record at once: growing a vector of 100,000 copies them.
  l->entries.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(place.count, cd->size() / kCentralFixed)));
  s = ParseCentral(*cd, &l->entries);
  l->directory = std::move(cd);
  if (!s.ok()) return s;
  // Writers without Zip64 wrap the 16-bit count past 65,535 entries.
  std::uint64_t got = l->entries.size();
  if (got != place.count && (l->zip64 || (got & kMax16) != place.count))
    return Damaged("central directory holds " + std::to_string(got) + " entries, end record says " +
                   std::to_string(place.count));
  for (const CentralEntry& c : l->entries)
    if (c.local_offset + static_cast<std::uint64_t>(l->delta) + kLocalFixed > l->cd_offset)
      return Damaged("entry outside the archive");
  return dos::Status::Ok();
}

// One read for the fixed part, the name and the extra field as long as the
// central record has them (a local extra field is often a little longer,
// hence the slack); a second only for what lies beyond.
template <class Reader>
dos::Status ReadLocalHeader(Reader& file, const Layout& layout, const CentralEntry& entry,
                            LocalEntry* l) {
  constexpr std::size_t kSlack = 16;
  std::uint64_t room = layout.cd_offset > l->offset ? layout.cd_offset - l->offset : 0;
  std::size_t guess = static_cast<std::size_t>(std::max<std::uint64_t>(
      kLocalFixed, std::min<std::uint64_t>(
                       room, kLocalFixed + entry.name().size() + entry.extra().size() + kSlack)));
  l->raw.resize(guess);
  dos::Status s = file.ReadAt(l->offset, l->raw.data(), guess);
  if (!s.ok()) return s;
  const unsigned char* fixed = U(l->raw);
  if (Get32(fixed) != kLocalSig) return Damaged("bad local header");
  std::size_t n = Get16(fixed + local::kNameLength), m = Get16(fixed + local::kExtraLength);
  l->csize = entry.csize;
  if (l->offset + kLocalFixed + n + m + entry.csize > layout.cd_offset)
    return Damaged("entry data outside the archive");
  l->raw.resize(kLocalFixed + n + m);
  if (l->raw.size() > guess)
    s = file.ReadAt(l->offset + guess, l->raw.data() + guess, l->raw.size() - guess);
  else l->raw.shrink_to_fit();  // pkunzip holds every header: none keeps the slack read past it
  return s;
}

// The length of the data descriptor at the start of `d` whose fields agree
// with the central record: with or without the optional signature, with 4-
// or 8-byte sizes. Zero when no form agrees.
std::size_t DescriptorLength(std::string_view d, const CentralEntry& entry) {
  const unsigned char* p = U(d);
  for (std::size_t sig : {4u, 0u}) {
    for (std::size_t width : {4u, 8u}) {
      std::size_t len = sig + 4 + 2 * width;
      if (len > d.size() || (sig && Get32(p) != kDescriptorSig)) continue;
      std::uint64_t c = width == 4 ? Get32(p + sig + 4) : Get64(p + sig + 4);
      std::uint64_t u = width == 4 ? Get32(p + sig + 4 + width) : Get64(p + sig + 4 + width);
      if (Get32(p + sig) == entry.crc() && c == entry.csize && u == entry.usize) return len;
    }
  }
  return 0;
}

template <class Reader>
dos::Status ReadDescriptor(Reader& file, const Layout& layout, const CentralEntry& entry,
                           LocalEntry* l) {
  std::uint64_t at = l->data_offset() + entry.csize;
  std::string d(std::min<std::uint64_t>(kLongestDescriptor, layout.cd_offset - at), '\0');
  dos::Status s = file.ReadAt(at, d.data(), d.size());
  if (!s.ok()) return s;
  std::size_t len = DescriptorLength(d, entry);
  l->descriptor_found = len != 0;
  l->descriptor_length = static_cast<std::uint8_t>(len);
  std::copy_n(d.data(), len, l->descriptor_bytes.data());
  return dos::Status::Ok();
}

}  // namespace

std::string_view CentralEntry::name() const {
  return {record_ + kCentralFixed, Field16(central::kNameLength)};
}

std::string_view CentralEntry::extra() const {
  return {record_ + kCentralFixed + Field16(central::kNameLength), Field16(central::kExtraLength)};
}

std::uint32_t CentralEntry::unix_mode() const {
  unsigned host = version_made() >> 8;
  // Unix and macOS hosts keep st_mode in the upper half of the attributes.
  if (host == kHostUnix || host == kHostMacOsX) return external_attr() >> 16;
  return 0;
}

bool CentralEntry::directory() const {
  if (!name().empty() && name().back() == '/') return true;
  if (unix_mode() != 0) return (unix_mode() & S_IFMT) == S_IFDIR;
  // The MS-DOS directory attribute, trusted only for an entry without data.
  return (external_attr() & kDosDirectoryAttr) != 0 && usize == 0 && csize == 0;
}

std::string_view LocalEntry::extra() const {
  const unsigned char* p = U(raw);
  return std::string_view(raw).substr(kLocalFixed + Get16(p + local::kNameLength),
                                      Get16(p + local::kExtraLength));
}

dos::Status ReadLayout(const File& file, Layout* out) {
  Layout l;
  dos::Status s = file.Size(&l.file_size);
  if (!s.ok()) return s;
  DirectoryPlace place;
  s = ReadEnd(file, &l, &place);
  if (s.ok()) s = ReadZip64End(file, &l, &place);
  if (s.ok()) s = ReadDirectory(file, place, &l);
  if (!s.ok()) return s;
  *out = std::move(l);
  return dos::Status::Ok();
}

namespace {

// `file` is a File or a FileWindow.
template <class Reader>
dos::Status ReadLocalWith(Reader& file, const Layout& layout, const CentralEntry& entry,
                          LocalEntry* out) {
  LocalEntry l;
  l.offset = entry.local_offset + static_cast<std::uint64_t>(layout.delta);
  dos::Status s = ReadLocalHeader(file, layout, entry, &l);
  if (s.ok() && entry.has_descriptor()) s = ReadDescriptor(file, layout, entry, &l);
  if (!s.ok()) return s;
  *out = std::move(l);
  return dos::Status::Ok();
}

}  // namespace

dos::Status ReadLocal(const File& file, const Layout& layout, const CentralEntry& entry,
                      LocalEntry* out) {
  return ReadLocalWith(file, layout, entry, out);
}

dos::Status ReadLocal(FileWindow* file, const Layout& layout, const CentralEntry& entry,
                      LocalEntry* out) {
  return ReadLocalWith(*file, layout, entry, out);
}

dos::Status CheckApart(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].begin < spans[i - 1].end)
      return ArchiveFault(ArchiveError::kDamaged, "entries overlap");
  return dos::Status::Ok();
}

std::uint64_t LocalEntry::end() const { return data_offset() + csize + descriptor_length; }

std::optional<std::string_view> FindExtra(std::string_view extra, std::uint16_t id) {
  std::size_t pos = 0;
  while (pos + kExtraHeader <= extra.size()) {
    std::uint16_t tag = Get16(U(extra) + pos);
    std::size_t len = Get16(U(extra) + pos + 2);
    if (pos + kExtraHeader + len > extra.size()) break;
    if (tag == id) return extra.substr(pos + kExtraHeader, len);
    pos += kExtraHeader + len;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ExtendedMtime(std::string_view extra) {
  auto data = FindExtra(extra, kTimestampExtraId);
  if (!data || data->size() < 5 || ((*data)[0] & kTimestampHasMtime) == 0) return std::nullopt;
  return static_cast<std::int32_t>(Get32(U(*data) + 1));
}

bool HasLinkTarget(std::string_view extra) {
  auto data = FindExtra(extra, kUnixExtraId);
  return data && data->size() > 12;
}

}  // namespace archive
