/*
 * Builds ZIP local, central and end records as byte strings and edits ones carried over from an
 * archive. Most patches overwrite fields at fixed offsets, so a header must arrive whole; only a
 * Zip64 offset added by PatchCentralOffset changes a record's length. A 32-bit field holding
 * kMax32 sends the reader to the Zip64 extra field, whose order the builders and patches share:
 * uncompressed size, compressed size, offset.
 */
#include "platform/zip/zip_records.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_layout.h"

namespace archive {
namespace {

constexpr std::size_t kLocalExtraAt = kLocalFixed;  // plus the name length

// The file position in `raw` of the index-th 8-byte value of the Zip64
// field inside the extra block at [at, at + len).
std::optional<std::size_t> Zip64Slot(const std::string& raw, std::size_t at, std::size_t len,
                                     int index) {
  std::string_view extra = std::string_view(raw).substr(at, len);
  auto data = FindExtra(extra, kZip64ExtraId);
  if (!data) return std::nullopt;
  std::size_t skip = kZip64Value * static_cast<std::size_t>(index);
  // Index 1 needs a field of at least 16 bytes; a shorter one yields nothing instead of a position
  // beyond its data.
  if (skip + kZip64Value > data->size()) return std::nullopt;
  return static_cast<std::size_t>(data->data() - raw.data()) + skip;
}

std::uint16_t VersionFor(std::uint16_t method, std::uint16_t current) {
  // The version is only ever raised: an entry that goes from deflated to stored keeps the higher
  // number.
  return method == kDeflated && current < kVersionDeflated ? kVersionDeflated : current;
}

bool FitsTimestamp(std::int64_t t) {
  return t >= std::numeric_limits<std::int32_t>::min() &&
         t <= std::numeric_limits<std::int32_t>::max();
}

void AppendTimestamp(std::string* s, std::int64_t mtime) {
  if (!FitsTimestamp(mtime)) return;
  Append16(s, kTimestampExtraId);
  Append16(s, kTimestampLength);
  s->push_back(kTimestampHasMtime);
  Append32(s, static_cast<std::uint32_t>(mtime));
}

// The fields local and central records share, from version needed to the
// extra length.
void AppendShared(std::string* s, const NewEntry& e, bool big, bool zip64, std::size_t extra_len) {
  std::uint16_t time, date;
  ToDosTime(e.mtime, &time, &date);
  Append16(s, zip64 ? kVersionZip64 : e.method == kDeflated ? kVersionDeflated : kVersionStored);
  Append16(s, NeedsUtf8Flag(e.name) ? kFlagUtf8 : 0);
  Append16(s, e.method);
  Append16(s, time);
  Append16(s, date);
  Append32(s, e.crc);
  // Both sizes take the marker together, even when csize alone would fit, because the builders
  // then put both into the Zip64 field.
  Append32(s, big ? kMax32 : static_cast<std::uint32_t>(e.csize));
  Append32(s, big ? kMax32 : static_cast<std::uint32_t>(e.usize));
  Append16(s, static_cast<std::uint16_t>(e.name.size()));
  Append16(s, static_cast<std::uint16_t>(extra_len));
}

}  // namespace

void PatchLocal(std::string* raw, const NewStream& st) {
  unsigned char* p = U(*raw);
  Put16(p + local::kMethod, st.method);
  Put16(p + local::kVersionNeeded, VersionFor(st.method, Get16(p + local::kVersionNeeded)));
  std::uint32_t c32 = Get32(p + local::kCsize);
  if (c32 == kMax32) {
    // The Zip64 field holds only the values whose 32-bit field is the marker. The compressed size
    // is therefore value 1 when both sizes are marked and value 0 when it stands alone.
    int index = Get32(p + local::kUsize) == kMax32 ? 1 : 0;
    auto slot = Zip64Slot(*raw, kLocalExtraAt + Get16(p + local::kNameLength),
                          Get16(p + local::kExtraLength), index);
    // Only a slot that still holds the old size is replaced, so a zero left there in favour of a
    // data descriptor stays.
    if (slot && Get64(U(*raw) + *slot) == st.old_csize) Put64(U(*raw) + *slot, st.csize);
  } else if (c32 == st.old_csize) {
    // A zero here with a data descriptor stays zero.
    Put32(p + local::kCsize, static_cast<std::uint32_t>(st.csize));
  }
}

void PatchDescriptor(std::string* raw, const NewStream& st) {
  if (raw->empty()) return;
  // The signature is optional. It counts only when the length fits too, so a 12-byte descriptor
  // whose CRC happens to equal the signature is not misread.
  std::size_t sig =
      Get32(U(*raw)) == kDescriptorSig && (raw->size() == 16 || raw->size() == kLongestDescriptor)
          ? 4
          : 0;
  // After signature and CRC come two sizes of equal width: 16 bytes with a signature give (16 - 4
  // - 4) / 2 = 4, and 20 bytes without one give 8.
  std::size_t width = (raw->size() - sig - 4) / 2;
  if (width == 8) Put64(U(*raw) + sig + 4, st.csize);
  else Put32(U(*raw) + sig + 4, static_cast<std::uint32_t>(st.csize));
}

void PatchCentralStream(std::string* raw, const NewStream& st) {
  unsigned char* p = U(*raw);
  Put16(p + central::kMethod, st.method);
  Put16(p + central::kVersionNeeded, VersionFor(st.method, Get16(p + central::kVersionNeeded)));
  if (Get32(p + central::kCsize) == kMax32) {
    int index = Get32(p + central::kUsize) == kMax32 ? 1 : 0;
    auto slot = Zip64Slot(*raw, kCentralFixed + Get16(p + central::kNameLength),
                          Get16(p + central::kExtraLength), index);
    // There is no check against old_csize as in PatchLocal, since the central record gives the
    // real size even when a descriptor follows the data.
    if (slot) Put64(U(*raw) + *slot, st.csize);
  } else {
    Put32(p + central::kCsize, static_cast<std::uint32_t>(st.csize));
  }
}

dos::Status PatchCentralOffset(std::string* raw, std::uint64_t offset) {
  const unsigned char* p = U(*raw);
  bool u64 = Get32(p + central::kUsize) == kMax32, c64 = Get32(p + central::kCsize) == kMax32;
  std::size_t n = Get16(p + central::kNameLength), m = Get16(p + central::kExtraLength);
  std::size_t extra_at = kCentralFixed + n;
  if (Get32(p + central::kLocalOffset) == kMax32) {
    // The offset follows whichever sizes are marked: with both, it is value 2, at bytes 16 to 23
    // of the field's data.
    auto slot = Zip64Slot(*raw, extra_at, m, int(u64) + int(c64));
    if (!slot) return dos::Status::Error(dos::Condition::kIoError, "damaged Zip64 field");
    Put64(U(*raw) + *slot, offset);
    return dos::Status::Ok();
  }
  // Strictly below, since an offset equal to the marker would be taken for the marker.
  if (offset < kMax32) {
    Put32(U(*raw) + central::kLocalOffset, static_cast<std::uint32_t>(offset));
    return dos::Status::Ok();
  }
  // The entry moved past 4 GiB: its Zip64 field gains the offset, after
  // the sizes it holds and before a disk number.
  std::string extra = raw->substr(extra_at, m);
  std::size_t sizes = kZip64Value * (std::size_t{u64} + std::size_t{c64});
  // Without a Zip64 field these values turn the replace below into an append.
  std::size_t old_begin = extra.size(), old_len = 0;
  std::string values(kZip64Value, '\0');
  if (auto data = FindExtra(extra, kZip64ExtraId)) {
    old_begin = static_cast<std::size_t>(data->data() - extra.data()) - kExtraHeader;
    old_len = data->size() + kExtraHeader;
    std::size_t keep = std::min(sizes, data->size());
    // Opens eight bytes after the sizes. With both sizes and a 4-byte disk number, 20 bytes become
    // 28: the offset lands at 16 and the disk number moves to 24.
    values = std::string(data->substr(0, keep)) + values + std::string(data->substr(keep));
  }
  Put64(U(values) + sizes, offset);
  std::string field;
  Append16(&field, kZip64ExtraId);
  Append16(&field, static_cast<std::uint16_t>(values.size()));
  field += values;
  extra.replace(old_begin, old_len, field);
  // Checked before raw is assigned, so on this error the caller's record is unchanged.
  if (extra.size() > kMax16)
    return dos::Status::Error(dos::Condition::kIoError, "extra field too long");
  std::string out = raw->substr(0, extra_at) + extra + raw->substr(extra_at + m);
  Put32(U(out) + central::kLocalOffset, kMax32);
  Put16(U(out) + central::kExtraLength, static_cast<std::uint16_t>(extra.size()));
  *raw = std::move(out);
  return dos::Status::Ok();
}

std::string BuildLocal(const NewEntry& e) {
  // csize plays no part, so a placeholder written before it is known makes the same choice as the
  // final header.
  bool big = e.usize >= kMax32;
  std::string extra;
  AppendTimestamp(&extra, e.mtime);
  if (big) {
    Append16(&extra, kZip64ExtraId);
    Append16(&extra, 2 * kZip64Value);
    Append64(&extra, e.usize);
    Append64(&extra, e.csize);
  }
  std::string s;
  Append32(&s, kLocalSig);
  AppendShared(&s, e, big, big, extra.size());
  return s + e.name + extra;
}

std::string BuildCentral(const NewEntry& e, std::uint64_t offset) {
  bool big = e.usize >= kMax32, far = offset >= kMax32;
  std::string extra;
  AppendTimestamp(&extra, e.mtime);
  if (big || far) {
    Append16(&extra, kZip64ExtraId);
    // Large sizes and a far offset are independent: both give 24 bytes, the sizes alone 16, the
    // offset alone 8.
    Append16(&extra, static_cast<std::uint16_t>(kZip64Value * ((big ? 2u : 0u) + (far ? 1u : 0u))));
    if (big) Append64(&extra, e.usize), Append64(&extra, e.csize);
    if (far) Append64(&extra, offset);
  }
  std::string s;
  Append32(&s, kCentralSig);
  Append16(&s, kMadeByUnix);
  AppendShared(&s, e, big, big || far, extra.size());
  Append16(&s, 0);  // comment
  Append16(&s, 0);  // disk
  Append16(&s, 0);  // internal attributes
  // The Unix mode fills the upper half of the external attributes: octal 100644 becomes
  // 0x81A40000.
  Append32(&s, (e.mode & kMax16) << 16);
  Append32(&s, far ? kMax32 : static_cast<std::uint32_t>(offset));
  return s + e.name + extra;
}

std::string BuildEnd(std::string_view zip64_raw, std::string_view locator_raw,
                     std::string_view end_raw, std::uint64_t count, std::uint64_t size,
                     std::uint64_t cd_offset, std::uint64_t end_offset) {
  bool had64 = !zip64_raw.empty();
  // An archive that had Zip64 records keeps them even when its numbers are small. A count of
  // exactly kMax16 needs them too, because that value is the marker.
  bool need64 = had64 || count >= kMax16 || size >= kMax32 || cd_offset >= kMax32;
  std::string out;
  if (need64) {
    std::string z(zip64_raw);
    if (!had64) {
      Append32(&z, kZip64EndSig);
      Append64(&z, kZip64EndFixed - zip64_end::kSizeCountsFrom);
      Append16(&z, kMadeByUnix);
      Append16(&z, kVersionZip64);
      Append32(&z, 0);
      Append32(&z, 0);
      z.append(32, '\0');
    }
    // Just these four values change in a carried-over record; its versions, disk numbers and any
    // trailing data survive.
    Put64(U(z) + zip64_end::kDiskEntries, count);
    Put64(U(z) + zip64_end::kEntries, count);
    Put64(U(z) + zip64_end::kDirectorySize, size);
    Put64(U(z) + zip64_end::kDirectoryOffset, cd_offset);
    std::string loc(locator_raw);
    if (loc.empty()) {
      Append32(&loc, kZip64LocatorSig);
      Append32(&loc, 0);
      Append64(&loc, 0);
      Append32(&loc, 1);
    }
    Put64(U(loc) + zip64_locator::kEndOffset, end_offset);
    out = z + loc;
  }
  std::string e(end_raw);
  unsigned char* p = U(e);
  // With Zip64 records, a field that held the marker keeps it; one that
  // cannot hold its value takes it.
  auto set16 = [&](std::size_t at, std::uint64_t v) {
    // A count of 70000 puts the marker here and the real number in the Zip64 record. A small count
    // is written plainly unless the old field held the marker. When need64 is false, the value is
    // known to fit.
    bool marker = need64 && (v >= kMax16 || (had64 && Get16(p + at) == kMax16));
    Put16(p + at, marker ? static_cast<std::uint16_t>(kMax16) : static_cast<std::uint16_t>(v));
  };
  auto set32 = [&](std::size_t at, std::uint64_t v) {
    bool marker = need64 && (v >= kMax32 || (had64 && Get32(p + at) == kMax32));
    Put32(p + at, marker ? kMax32 : static_cast<std::uint32_t>(v));
  };
  set16(end_record::kDiskEntries, count);
  set16(end_record::kEntries, count);
  set32(end_record::kDirectorySize, size);
  set32(end_record::kDirectoryOffset, cd_offset);
  return out + e;
}

bool NeedsUtf8Flag(std::string_view name) {
  bool high = false;
  for (std::size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0.
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || i + len > name.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(name[i + k]) >> 6) != 2) return false;
    high |= len > 1;
    i += len;
  }
  return high;
}

// Seconds are stored halved, so odd ones round down. Local time 2024-03-15 13:45:30 gives time (13
// << 11) | (45 << 5) | 15 = 28079 and date (44 << 9) | (3 << 5) | 15 = 22639.
void ToDosTime(std::int64_t mtime, std::uint16_t* time, std::uint16_t* date) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;  // 1980-01-01, the earliest date the fields hold
    return;
  }
  // The year field has seven bits counted from 1980, and 207 - 80 = 127 fills them.
  if (tm.tm_year > 207) {  // 2107-12-31 23:59:58, the latest
    tm.tm_year = 207, tm.tm_mon = 11, tm.tm_mday = 31;
    tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 58;
  }
  *time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date =
      static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace archive
