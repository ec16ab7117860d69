/*
 * Runs the numbered parts of a job on a fixed set of threads and the caller. Run publishes the job
 * under the mutex and wakes the threads, then all draw part numbers from one atomic counter. The
 * last thread to finish wakes the caller.
 */
#include "tick/Workers.h"

#include <algorithm>

namespace virmal {

Workers::Workers(int count) : count_(std::max(count, 1)) {
  // A count of 4 starts 3 threads, as Run's caller is the fourth.
  for (int k = 1; k < count_; ++k) threads_.emplace_back([this] { Serve(); });
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int Workers::DefaultCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

void Workers::TakeParts(std::exception_ptr& failure) {
  for (int part = nextPart_.fetch_add(1); part < parts_; part = nextPart_.fetch_add(1)) {
    try {
      (*job_)(part);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
}

void Workers::Run(int parts, const std::function<void(int)>& job) {
  if (count_ == 1) {
    for (int part = 0; part < parts; ++part) job(part);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    parts_ = parts;
    nextPart_.store(0);
    pending_ = count_ - 1;
    failure_ = nullptr;
    // Tells a new job from a spurious wake-up, as each thread remembers the last number it served.
    ++generation_;
  }
  wake_.notify_all();
  std::exception_ptr mine;
  TakeParts(mine);
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits for the threads, not just the parts: a late one still reads job_ and parts_.
  done_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
  if (mine) std::rethrow_exception(mine);
  if (failure_) std::rethrow_exception(failure_);
}

void Workers::Serve() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    std::exception_ptr failure;
    TakeParts(failure);
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace virmal
