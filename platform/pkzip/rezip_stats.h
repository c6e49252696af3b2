// What a rezip run and its writer share: the counts a run reports, and the
// points where tests inject faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/dos/dos.h"

namespace archive {

/// Points where tests inject faults; empty in normal runs.
struct RezipHooks {
  /// Called before each write to the new archive; an error fails that write.
  std::function<dos::Status(std::uint64_t offset, std::size_t size)> before_write;
  /// Called after the new archive is synced, before it replaces the old one.
  std::function<void()> before_rename;
};

/// What one run did, for messages and tests.
struct RezipStats {
  std::uint64_t entries = 0;
  std::uint64_t recompressed = 0;  ///< unchanged content, new stream
  std::uint64_t kept = 0;          ///< unchanged content, own stream kept
  std::uint64_t added = 0;         ///< new or replaced
  std::uint64_t compressed = 0;    ///< entries run through the engine
  std::uint64_t size_before = 0;
  std::uint64_t size_after = 0;
};

}  // namespace archive
