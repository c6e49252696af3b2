// Feeds the parts of the files to compress to a thread pool, a bounded number
// ahead of the writer, and hands the results back in order.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "platform/archive/deflate_engine.h"
#include "platform/archive/thread_pool.h"
#include "platform/dos/dos.h"

namespace archive {

/// One file to compress, in full.
struct PartJob {
  std::string path;
  std::uint64_t size = 0;
};

/// One compressed part.
struct PartResult {
  dos::Status status;
  BitStream stream;         ///< empty for Effort::kStore
  std::uint32_t crc = 0;    ///< CRC-32 of the part's own bytes
  std::size_t length = 0;   ///< the part's uncompressed length
};

/// The number of parts a file of `size` bytes is cut into.
std::uint64_t PartCount(std::uint64_t size);

class PartFeeder {
 public:
  /// REQUIRES: `pool` outlives the feeder.
  PartFeeder(ThreadPool* pool, Effort effort, std::vector<PartJob> jobs, std::size_t ahead);
  ~PartFeeder();
  /// Submits parts until `ahead` are queued or none are left.
  void Fill();
  /// The next part in job order (waits for it).
  PartResult Next();

 private:
  ThreadPool* pool_;
  Effort effort_;
  std::vector<PartJob> jobs_;
  std::size_t ahead_;
  std::size_t job_ = 0;        // submission cursor: job and offset within it
  std::uint64_t offset_ = 0;
  std::deque<std::future<PartResult>> queue_;
};

}  // namespace archive
