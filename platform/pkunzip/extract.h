// pkunzip: every entry that can be extracted safely goes below one folder.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace archive {

/// The descriptors an extraction uses at most: 32 files waiting for their
/// names, 64 folders held open, the archive, the record and a few more.
/// Reserved by main (ReserveDescriptors).
inline constexpr std::uint64_t kExtractDescriptors = 256;

/// Exit statuses of Extract.
enum ExtractResult { kExtractedAll = 0, kSomeSkipped = 1, kUnreadable = 2 };

/// Extracts the archive at host path `archive` into host folder `dir`
/// (created when missing), recording there what it makes (platform/archive/work_record.h),
/// after clearing a record an earlier run left. Writes at most one line of
/// messages about the entries it left in the archive.
int Extract(const std::string& archive, const std::string& dir, std::ostream& messages);

}  // namespace archive
