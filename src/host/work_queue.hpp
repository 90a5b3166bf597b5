#pragma once
// Threads that run the page's requests away from the UI thread. A queue with
// one thread runs its jobs one at a time in submission order; with more
// threads it is a small pool that grows on demand up to its limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlint::host {

class WorkQueue {
 public:
  explicit WorkQueue(std::size_t max_threads);
  ~WorkQueue();  // runs the jobs already queued, then joins
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void submit(std::function<void()> job);

 private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vorlint::host
