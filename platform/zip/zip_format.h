// The ZIP format's numbers in one place: record signatures and sizes, where
// each field lies in its record, extra field ids, flags and the versions
// written. Offsets are from a record's first byte (its signature); every
// field is little-endian (le_bytes.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

inline constexpr std::uint32_t kLocalSig = 0x04034b50;
inline constexpr std::uint32_t kCentralSig = 0x02014b50;
inline constexpr std::uint32_t kEndSig = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSig = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
inline constexpr std::uint32_t kDescriptorSig = 0x08074b50;
/// The digital signature record that may follow the central records.
inline constexpr std::uint32_t kDigitalSignatureSig = 0x05054b50;

/// Fixed parts, before the variable-length name, extra field and comment.
inline constexpr std::size_t kCentralFixed = 46;
inline constexpr std::size_t kLocalFixed = 30;
inline constexpr std::size_t kEndFixed = 22;
inline constexpr std::size_t kZip64EndFixed = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
/// The longest data descriptor: signature, CRC-32 and two 8-byte sizes.
inline constexpr std::size_t kLongestDescriptor = 24;
/// A 32-bit field at its maximum defers to the Zip64 field.
inline constexpr std::uint32_t kMax32 = 0xffffffffu;
/// The most a 16-bit field (a length, a count) can hold.
inline constexpr std::uint32_t kMax16 = 0xffff;

/// Local file header.
namespace local {
inline constexpr std::size_t kVersionNeeded = 4;
inline constexpr std::size_t kFlags = 6;
inline constexpr std::size_t kMethod = 8;
inline constexpr std::size_t kCrc = 14;
inline constexpr std::size_t kCsize = 18;
inline constexpr std::size_t kUsize = 22;
inline constexpr std::size_t kNameLength = 26;
inline constexpr std::size_t kExtraLength = 28;
}  // namespace local

/// Central directory record.
namespace central {
inline constexpr std::size_t kVersionMade = 4;
inline constexpr std::size_t kVersionNeeded = 6;
inline constexpr std::size_t kFlags = 8;
inline constexpr std::size_t kMethod = 10;
inline constexpr std::size_t kTime = 12;
inline constexpr std::size_t kDate = 14;
inline constexpr std::size_t kCrc = 16;
inline constexpr std::size_t kCsize = 20;
inline constexpr std::size_t kUsize = 24;
inline constexpr std::size_t kNameLength = 28;
inline constexpr std::size_t kExtraLength = 30;
inline constexpr std::size_t kCommentLength = 32;
inline constexpr std::size_t kDiskStart = 34;
inline constexpr std::size_t kExternalAttr = 38;
inline constexpr std::size_t kLocalOffset = 42;
}  // namespace central

/// End of central directory record.
namespace end_record {
inline constexpr std::size_t kDisk = 4;
inline constexpr std::size_t kDirectoryDisk = 6;
inline constexpr std::size_t kDiskEntries = 8;
inline constexpr std::size_t kEntries = 10;
inline constexpr std::size_t kDirectorySize = 12;
inline constexpr std::size_t kDirectoryOffset = 16;
inline constexpr std::size_t kCommentLength = 20;
}  // namespace end_record

/// Zip64 end of central directory record; its size field counts the bytes
/// after itself.
namespace zip64_end {
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kSizeCountsFrom = 12;
inline constexpr std::size_t kDiskEntries = 24;
inline constexpr std::size_t kEntries = 32;
inline constexpr std::size_t kDirectorySize = 40;
inline constexpr std::size_t kDirectoryOffset = 48;
}  // namespace zip64_end

/// Zip64 end of central directory locator.
namespace zip64_locator {
inline constexpr std::size_t kEndOffset = 8;
}  // namespace zip64_locator

/// An extra field is a run of blocks: 2-byte id, 2-byte length, data.
inline constexpr std::size_t kExtraHeader = 4;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint16_t kTimestampExtraId = 0x5455;
inline constexpr std::uint16_t kUnixExtraId = 0x000d;
/// The extended timestamp's flags byte: bit 0, a 4-byte modification time
/// follows.
inline constexpr unsigned char kTimestampHasMtime = 1;
inline constexpr std::uint16_t kTimestampLength = 5;
/// A Zip64 field holds 8-byte values.
inline constexpr std::size_t kZip64Value = 8;

/// General purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kFlagMaskedHeaders = 0x2000;

/// The MS-DOS directory attribute in the external attributes.
inline constexpr std::uint32_t kDosDirectoryAttr = 0x10;

/// Versions (major * 10 + minor): what an entry needs to be read, and the
/// host byte of "version made by".
inline constexpr std::uint16_t kVersionStored = 10;
inline constexpr std::uint16_t kVersionDeflated = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;
inline constexpr unsigned kHostUnix = 3;
inline constexpr unsigned kHostMacOsX = 19;
/// Made by a Unix host, to version 3.0 of the format.
inline constexpr std::uint16_t kMadeByUnix = (kHostUnix << 8) | 30;

enum Method : std::uint16_t {
  kStored = 0,
  kDeflated = 8,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
};

}  // namespace archive
