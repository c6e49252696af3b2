// A fixed set of worker threads taking tasks in submission order.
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
  /// Starts `threads` workers (at least one).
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

  unsigned size() const { return static_cast<unsigned>(workers_.size()); }

 private:
  void Push(std::function<void()> job);
  void Work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

/// The number of cores this process may use.
unsigned CoreCount();

}  // namespace archive
