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

PartResult CompressOne(Effort effort, const std::string& path, std::uint64_t start,
                       std::size_t length, bool last) {
  PartResult r;
  r.length = length;
  File f;
  r.status = File::Open(path, O_RDONLY | O_NOFOLLOW, &f);
  if (!r.status.ok()) return r;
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
  for (auto& queued : queue_) queued.first.wait();
}

void PartFeeder::Fill() {
  // Always one part in flight, however large.
  while (queue_.empty() ||
         (queued_bytes_ < ahead_bytes_ && queue_.size() < kPartsPerThread * pool_->size())) {
    if (!job_taken_ || offset_ >= job_.size) {
      if (!jobs_(&job_)) return;
      job_taken_ = true;
      offset_ = 0;
      continue;
    }
    const PartJob& job = job_;
    std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(PartSize(job.size), job.size - offset_));
    bool last = offset_ + length == job.size;
    queue_.emplace_back(
        pool_->Submit([effort = effort_, path = folder_ + std::string(job.name), start = offset_,
                       length, last] { return CompressOne(effort, path, start, length, last); }),
        length);
    queued_bytes_ += length;
    offset_ += length;
  }
}

PartResult PartFeeder::Next() {
  Fill();
  PartResult r = queue_.front().first.get();
  queued_bytes_ -= queue_.front().second;
  queue_.pop_front();
  Fill();
  return r;
}

}  // namespace archive
