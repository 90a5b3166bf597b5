/*
 * Jobs wait in one deque under one mutex. submit starts a thread only when queued jobs outnumber
 * idle workers and the limit allows. Workers run each job with the lock released, and once
 * stopping_ is set they keep taking jobs until the queue is empty.
 */
#include "host/work_queue.hpp"

namespace vorlint::host {

WorkQueue::WorkQueue(std::size_t max_threads) : max_threads_(max_threads < 1 ? 1 : max_threads) {}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkQueue::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void WorkQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vorlint::host
