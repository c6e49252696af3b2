/*
 * Runs queued jobs on worker threads that share one deque, guarded by mu_. Push starts the workers
 * and touches workers_ without the lock, so it must be called from one thread at a time.
 */
#include "platform/pkzip/thread_pool.h"

#include <sched.h>

namespace archive {

ThreadPool::ThreadPool(unsigned threads) : threads_(threads ? threads : 1) {}

ThreadPool::~ThreadPool() {
  {
    // Set under the lock, so a worker between testing the condition and going to sleep cannot miss
    // the wake-up.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::Push(std::function<void()> job) {
  // Each thread costs its creation, its stack and its end: a pool that is
  // asked nothing starts none.
  if (workers_.empty())
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
  {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone ends no worker: jobs still queued are run first, so their futures get
      // results.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

unsigned CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace archive
