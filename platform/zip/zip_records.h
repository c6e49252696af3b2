// Building new ZIP records and patching carried-over ones. A patch changes
// only the fields named and what they force (Zip64 fields, the extra length
// when a Zip64 offset must be added); every other byte stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace archive {

/// What a recompressed entry changes.
struct NewStream {
  std::uint16_t method = 0;
  std::uint64_t old_csize = 0;
  std::uint64_t csize = 0;
};

/// Patches a local header (fixed part, name, extra) for a new stream.
void PatchLocal(std::string* raw, const NewStream& stream);
/// Patches a data descriptor's compressed size.
void PatchDescriptor(std::string* raw, const NewStream& stream);
/// Patches a central record for a new stream.
void PatchCentralStream(std::string* raw, const NewStream& stream);
/// Sets a central record's local header offset (as recorded), adding a
/// Zip64 field when it no longer fits 32 bits.
dos::Status PatchCentralOffset(std::string* raw, std::uint64_t offset);

/// A file entry of our own making.
struct NewEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t csize = 0;
  std::uint64_t usize = 0;
  std::int64_t mtime = 0;
  std::uint32_t mode = 0;
};

/// The local header for `e`. Its length depends only on the name and usize,
/// so a placeholder can be written first and the final one over it.
std::string BuildLocal(const NewEntry& e);
/// The central record for `e` at recorded `offset`.
std::string BuildCentral(const NewEntry& e, std::uint64_t offset);

/// The end records (Zip64 record and locator where needed, then the end
/// record with its comment) for a directory of `count` entries and `size`
/// bytes at recorded `cd_offset`, with the records at recorded
/// `end_offset`. Starts from the archive's own records where it had them.
std::string BuildEnd(std::string_view zip64_raw, std::string_view locator_raw,
                     std::string_view end_raw, std::uint64_t count, std::uint64_t size,
                     std::uint64_t cd_offset, std::uint64_t end_offset);

/// Whether `name` is valid UTF-8 holding a non-ASCII byte.
bool NeedsUtf8Flag(std::string_view name);

/// MS-DOS time and date fields for a host time, in local time.
void ToDosTime(std::int64_t mtime, std::uint16_t* time, std::uint16_t* date);

}  // namespace archive
