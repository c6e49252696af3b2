#include "platform/pkzip/part_feeder.h"

#include <fcntl.h>
#include <libdeflate.h>

#include <algorithm>
#include <vector>

#include "platform/zip/host_file.h"

namespace archive {
namespace {

// Parts queued at most per thread, whatever their size.
constexpr std::size_t kPartsPerThread = 64;
// A group is closed once it holds this many bytes or parts: small enough
// that tiny entries at maximum effort (under a millisecond each) still spread
// over every worker, large enough that storing them is not all hand-offs.
constexpr std::uint64_t kGroupBytes = 8 * 1024;
constexpr std::size_t kGroupParts = 64;

PartResult CompressOne(Effort effort, const File* held, const std::string& path,
                       std::uint64_t start, std::size_t length, bool last) {
  PartResult r;
  r.length = length;
  File opened;
  if (held == nullptr) {
    r.status = File::Open(path, O_RDONLY | O_NOFOLLOW, &opened);
    if (!r.status.ok()) return r;
  }
  const File& f = held ? *held : opened;
  std::size_t history = static_cast<std::size_t>(std::min<std::uint64_t>(start, kWindow));
  std::vector<unsigned char> buf(history + length);
  r.status = f.ReadAt(start - history, buf.data(), buf.size());
  if (!r.status.ok()) return r;
  r.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, buf.data() + history, length));
  if (effort != Effort::kStore)
    r.stream = CompressPart(effort, buf.data(), history, buf.size(), last);
  return r;
}

}  // namespace

std::uint64_t PartCount(std::uint64_t size) {
  std::uint64_t part = PartSize(size);
  return (size + part - 1) / part;
}

PartFeeder::PartFeeder(ThreadPool* pool, Effort effort, std::string folder, JobSource jobs,
                       std::uint64_t ahead_bytes)
    : pool_(pool),
      effort_(effort),
      folder_(std::move(folder)),
      jobs_(std::move(jobs)),
      ahead_bytes_(ahead_bytes) {}

PartFeeder::~PartFeeder() {
  // Running parts refer to nothing of ours, but wait so none outlives the run.
  for (auto& queued : queue_) queued.wait();
}

bool PartFeeder::RoomForGroup() const {
  // Always one part in flight, however large. Else wait for room for a
  // whole group: refilling each part's room as it is handed back would make
  // groups of one.
  return queued_parts_ == 0 || (queued_bytes_ + kGroupBytes <= ahead_bytes_ &&
                                queued_parts_ + kGroupParts <= kPartsPerThread * pool_->size());
}

bool PartFeeder::NextPart(Part* part) {
  while (!job_taken_ || offset_ >= job_.size) {
    if (!jobs_(&job_)) return false;
    job_taken_ = true;
    offset_ = 0;
  }
  part->held = job_.held;
  part->path = job_.held ? std::string() : folder_ + std::string(job_.name);
  part->start = offset_;
  part->length =
      static_cast<std::size_t>(std::min<std::uint64_t>(PartSize(job_.size), job_.size - offset_));
  part->last = offset_ + part->length == job_.size;
  offset_ += part->length;
  return true;
}

void PartFeeder::Fill() {
  while (RoomForGroup()) {
    std::vector<Part> group;
    std::uint64_t bytes = 0;
    Part part;
    while (group.size() < kGroupParts && bytes < kGroupBytes && NextPart(&part)) {
      bytes += part.length;
      queued_bytes_ += part.length;
      ++queued_parts_;
      group.push_back(std::move(part));
    }
    if (group.empty()) return;
    queue_.push_back(pool_->Submit([effort = effort_, group = std::move(group)] {
      std::vector<PartResult> results;
      results.reserve(group.size());
      for (const Part& p : group)
        results.push_back(CompressOne(effort, p.held, p.path, p.start, p.length, p.last));
      return results;
    }));
  }
}

PartResult PartFeeder::Next() {
  if (done_at_ == done_.size()) {
    Fill();
    done_ = queue_.front().get();
    queue_.pop_front();
    done_at_ = 0;
  }
  PartResult r = std::move(done_[done_at_++]);
  queued_bytes_ -= r.length;
  --queued_parts_;
  Fill();
  return r;
}

}  // namespace archive
