// A fixed set of worker threads taking tasks in submission order. The
// workers start with the first task: a run that compresses and checks
// nothing (every stream found in the cache) starts none.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace archive {

class ThreadPool {
 public:
  /// A pool of `threads` workers (at least one), started by the first Submit.
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  /// Queues `fn`; the future gives its result.
  template <typename Fn>
  auto Submit(Fn fn) -> std::future<decltype(fn())> {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> result = task->get_future();
    Push([task] { (*task)(); });
    return result;
  }

  unsigned size() const { return threads_; }

 private:
  void Push(std::function<void()> job);
  void Work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  unsigned threads_;
  std::vector<std::thread> workers_;  // started by the first Push, from the submitting thread
};

/// The number of cores this process may use.
unsigned CoreCount();

}  // namespace archive
