// Feeds the parts of the files to compress to a thread pool, ahead of the
// writer by a bounded number of input bytes and of parts (so many small
// entries keep every core busy behind a slow one, and a hundred thousand
// tiny ones are not all queued at once), and hands the results back in order.
// Consecutive small parts go to a worker as one group: a hand-off (a task, a
// wake-up, a wait on its result) costs more than storing a tiny file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pkzip/deflate_engine.h"
#include "platform/pkzip/thread_pool.h"
#include "platform/zip/host_file.h"

namespace archive {

/// One file to compress, in full; its name (after the feeder's folder) is
/// the caller's, kept until the feeder is gone, and so is `held`, the file
/// itself when the caller holds it open (then read through it, not opened).
struct PartJob {
  std::string_view name;
  std::uint64_t size = 0;
  const File* held = nullptr;
};

/// One compressed part.
struct PartResult {
  dos::Status status;
  BitStream stream;        ///< empty for Effort::kStore
  std::uint32_t crc = 0;   ///< CRC-32 of the part's own bytes
  std::size_t length = 0;  ///< the part's uncompressed length
};

/// The number of parts a file of `size` bytes is cut into.
std::uint64_t PartCount(std::uint64_t size);

class PartFeeder {
 public:
  /// Gives the next job into its argument, false when there are no more:
  /// jobs are asked for as they are reached, never listed all at once.
  using JobSource = std::function<bool(PartJob*)>;

  /// REQUIRES: `pool` outlives the feeder.
  /// `folder` joined to a job's name is its path.
  PartFeeder(ThreadPool* pool, Effort effort, std::string folder, JobSource jobs,
             std::uint64_t ahead_bytes);
  ~PartFeeder();
  /// Submits parts, a group at a time, until `ahead_bytes` of input (give or
  /// take a part) are queued or none are left.
  void Fill();
  /// The next part in job order (waits for it).
  PartResult Next();

 private:
  struct Part {
    std::string path;  // empty when held
    const File* held = nullptr;
    std::uint64_t start = 0;
    std::size_t length = 0;
    bool last = false;
  };

  /// The next part to submit into `part`, false when there are no more.
  bool NextPart(Part* part);
  /// Whether another group of parts may be queued.
  bool RoomForGroup() const;

  ThreadPool* pool_;
  Effort effort_;
  std::string folder_;
  JobSource jobs_;
  std::uint64_t ahead_bytes_;
  std::uint64_t queued_bytes_ = 0;  // of the parts submitted and not yet handed back
  std::size_t queued_parts_ = 0;
  PartJob job_;  // submission cursor: the job and the offset within it
  bool job_taken_ = false;
  std::uint64_t offset_ = 0;
  std::deque<std::future<std::vector<PartResult>>> queue_;  // a group's results each
  std::vector<PartResult> done_;  // the front group's results, once waited for
  std::size_t done_at_ = 0;       // the next of them to hand back
};

}  // namespace archive
