#include "tick/parallel/Workers.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace virmal {

Workers::Workers(int count) : count_(std::clamp(count, 1, Cores())) {
  for (int k = 0; k + 1 < count_; ++k) {
    threads_.emplace_back([this, k] {
      // Named, so that top and perf tell the threads apart.
      pthread_setname_np(pthread_self(), "virmal-worker");
      Serve(k);
    });
  }
}

Workers::~Workers() {
  stopping_.store(true);
  generation_.Add(1);
  for (std::thread& t : threads_) t.join();
}

int Workers::Cores() {
  // The affinity mask, not the machine's cores: a process confined to a few
  // (taskset, a container's cpuset) must not start a thread for each of the others.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(CPU_COUNT(&cores), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

int Workers::DefaultCount() {
  const int count = std::min(Cores(), kMostForTick);
  return count < kFewestForTick ? 1 : count;
}

void Workers::TakeParts(std::exception_ptr& failure) {
  for (;;) {
    const int part = nextPart_.fetch_add(1);
    if (part >= parts_) return;
    try {
      (*job_)(part);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
}

void Workers::Run(int parts, const std::function<void(int)>& job) {
  Start(parts, job);
  Finish();
}

void Workers::Start(int parts, const std::function<void(int)>& job) {
  job_ = &job;
  parts_ = parts;
  onEach_ = false;
  nextPart_.store(0);
  callerFailure_ = nullptr;
  if (count_ > 1) {
    pending_.Store(static_cast<uint32_t>(count_ - 1));
    generation_.Add(1);
  }
}

void Workers::StartOnEach(const std::function<void(int)>& job) {
  job_ = &job;
  parts_ = count_ - 1;
  onEach_ = true;
  callerFailure_ = nullptr;
  if (count_ == 1) return;
  pending_.Store(static_cast<uint32_t>(count_ - 1));
  generation_.Add(1);
}

void Workers::Finish() {
  if (job_ != nullptr && !onEach_) TakeParts(callerFailure_);
  if (count_ > 1) pending_.Await([](uint32_t left) { return left == 0; });
  job_ = nullptr;
  // Every part has run; the first failure seen goes to the caller, and none
  // is left over for the next job.
  std::exception_ptr theirs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    theirs = failure_;
    failure_ = nullptr;
  }
  std::exception_ptr mine = callerFailure_;
  callerFailure_ = nullptr;
  if (mine) std::rethrow_exception(mine);
  if (theirs) std::rethrow_exception(theirs);
}

void Workers::Serve(int index) {
  uint32_t seen = 0;
  for (;;) {
    // The next job comes at the earliest after the rest of the caller's
    // tick, so a spin would only burn the core meanwhile.
    generation_.Await([seen](uint32_t now) { return now != seen; }, 0);
    if (stopping_.load()) return;
    seen = generation_.Load();
    std::exception_ptr failure;
    if (onEach_) {
      try {
        (*job_)(index);
      } catch (...) {
        failure = std::current_exception();
      }
    } else {
      TakeParts(failure);
    }
    if (failure) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = failure;
    }
    pending_.Subtract(1);
  }
}

}  // namespace virmal
