// The ZIP container as it lies in a file: prefix bytes, local entries, central
// directory, Zip64 end records and the end of central directory with the
// archive comment. Records are kept as raw bytes beside their parsed fields,
// so a writer can carry every byte it does not have to change; the central
// records stay in the one block they were read in, which each entry views. The rules
// relied on are in doc/zip_container.md.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/zip/host_file.h"
#include "platform/zip/le_bytes.h"
#include "platform/zip/zip_format.h"

namespace archive {

/// One central directory record with its fields resolved through Zip64.
/// Only the fields that Zip64 may move are held apart; the others are read
/// from the record itself, which the entry views by where it begins (its
/// length is its own): 32 bytes an entry.
struct CentralEntry {
  /// Views `raw`, a whole record whose name, extra and comment lengths
  /// agree with its size; it stays where it is for as long as the entry.
  void View(std::string_view raw) { record_ = raw.data(); }
  /// The whole record: fixed part, name, extra, comment.
  std::string_view raw() const {
    return {record_, kCentralFixed + Field16(central::kNameLength) +
                         Field16(central::kExtraLength) + Field16(central::kCommentLength)};
  }

  std::uint64_t csize = 0;
  std::uint64_t usize = 0;
  std::uint64_t local_offset = 0;  ///< as recorded; add Layout::delta for the file position

  std::uint16_t version_made() const { return Field16(central::kVersionMade); }
  std::uint16_t flags() const { return Field16(central::kFlags); }
  std::uint16_t method() const { return Field16(central::kMethod); }
  std::uint16_t dos_time() const { return Field16(central::kTime); }
  std::uint16_t dos_date() const { return Field16(central::kDate); }
  std::uint32_t crc() const { return Field32(central::kCrc); }
  std::uint32_t external_attr() const { return Field32(central::kExternalAttr); }
  std::string_view name() const;  ///< the name's bytes as stored
  std::string_view extra() const;
  bool encrypted() const {
    return (flags() & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
           (flags() & kFlagMaskedHeaders) != 0;
  }
  bool utf8() const { return (flags() & kFlagUtf8) != 0; }
  bool has_descriptor() const { return (flags() & kFlagDescriptor) != 0; }
  /// The Unix mode bits, when the entry was made on Unix, else 0.
  std::uint32_t unix_mode() const;
  bool directory() const;

 private:
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(record_); }
  std::uint16_t Field16(std::size_t at) const { return Get16(Bytes() + at); }
  std::uint32_t Field32(std::size_t at) const { return Get32(Bytes() + at); }

  const char* record_ = nullptr;
};

/// A local header and where its entry's bytes lie. pkunzip holds one for
/// each entry, so the descriptor, never longer than kLongestDescriptor,
/// lies within it rather than in a block of its own.
struct LocalEntry {
  std::uint64_t offset = 0;  ///< file position of the local header
  std::string raw;           ///< fixed part, name and extra
  std::uint64_t csize = 0;   ///< compressed size, from the central record
  std::array<char, kLongestDescriptor> descriptor_bytes{};
  std::uint8_t descriptor_length = 0;  ///< 0 when there is none
  bool descriptor_found = true;        ///< false when flag 3 is set but no descriptor matches

  /// File position of the compressed data, right after the header.
  std::uint64_t data_offset() const { return offset + raw.size(); }
  /// The data descriptor's bytes, empty when none.
  std::string_view descriptor() const { return {descriptor_bytes.data(), descriptor_length}; }
  std::uint64_t end() const;  ///< one past the entry's last byte

  std::string_view extra() const;
};

/// Everything outside the entries' local records.
struct Layout {
  std::uint64_t file_size = 0;
  std::int64_t delta = 0;       ///< file position minus recorded offset (prefix-relative archives)
  std::uint64_t cd_offset = 0;  ///< file position of the central directory
  std::uint64_t cd_size = 0;
  /// The central directory's bytes, which the entries view: held apart, so
  /// that moving the layout leaves them where they are.
  std::unique_ptr<const std::string> directory;
  std::vector<CentralEntry> entries;  ///< in central directory order
  std::uint64_t end_offset = 0;       ///< file position of the end of central directory record
  std::string end_raw;  ///< its bytes up to the end of the file (comment, trailing bytes)
  bool zip64 = false;
  std::uint64_t zip64_end_offset = 0;
  std::string zip64_end_raw;  ///< the Zip64 end record, with its extensible data
  std::string locator_raw;    ///< the Zip64 end locator
};

/// Reads the container's directory: ArchiveError::kNotZip when the file is
/// not a ZIP archive, kDamaged when its central directory is damaged or truncated.
dos::Status ReadLayout(const File& file, Layout* out);

/// Reads the local header of `entry` and finds its data descriptor.
dos::Status ReadLocal(const File& file, const Layout& layout, const CentralEntry& entry,
                      LocalEntry* out);
/// The same through a window: for every entry in the order of their local
/// headers, one read for many.
dos::Status ReadLocal(FileWindow* file, const Layout& layout, const CentralEntry& entry,
                      LocalEntry* out);

/// The bytes of one entry's local record: its header, data and descriptor.
struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;  ///< one past the last byte
};

/// ArchiveError::kDamaged ("entries overlap") when two of the entries whose
/// local records take up `spans` share a byte: such an archive is neither
/// extracted nor rewritten.
dos::Status CheckApart(std::vector<Span> spans);

/// The data of extra field `id` in an extra block, if present.
std::optional<std::string_view> FindExtra(std::string_view extra, std::uint16_t id);

/// The modification time from an extended-timestamp field, if it has one.
std::optional<std::int64_t> ExtendedMtime(std::string_view extra);

/// Whether the Unix extra field (id 0x000d) records a link target.
bool HasLinkTarget(std::string_view extra);

}  // namespace archive
