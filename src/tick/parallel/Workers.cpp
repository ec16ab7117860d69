#include "tick/parallel/Workers.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace virmal {
namespace {

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How long an idle thread keeps looking for the next job before it sleeps:
// long enough to catch the next job of the same pass, short enough not to
// burn a core through the passes that run on one thread.
constexpr auto kSpinFor = std::chrono::microseconds(50);

}  // namespace

Workers::Workers(int count) : count_(std::max(count, 1)) {
  for (int k = 1; k < count_; ++k) {
    threads_.emplace_back([this] {
      // Named, so that top and perf tell the threads apart.
      pthread_setname_np(pthread_self(), "virmal-worker");
      Serve();
    });
  }
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int Workers::DefaultCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 6u));
}

void Workers::TakeParts(int last, std::exception_ptr& failure) {
  for (;;) {
    // Claims the next part only while it is within `last`.
    int part = nextPart_.load();
    do {
      if (part >= parts_ || part > last) return;
    } while (!nextPart_.compare_exchange_weak(part, part + 1));
    try {
      (*job_)(part);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
}

void Workers::Start(int parts, const std::function<void(int)>& job) {
  job_ = &job;
  parts_ = parts;
  nextPart_.store(0);
  callerFailure_ = nullptr;
  if (count_ == 1) return;
  pending_.store(count_ - 1);
  generation_.fetch_add(1);
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
}

void Workers::TakePartsUpTo(int part) { TakeParts(part, callerFailure_); }

void Workers::Finish() {
  TakeParts(parts_, callerFailure_);
  // The others finish their last part at about the same time.
  if (count_ > 1) {
    while (pending_.load() != 0) Pause();
  }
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

void Workers::Run(int parts, const std::function<void(int)>& job) {
  Start(parts, job);
  Finish();
}

void Workers::Serve() {
  uint64_t seen = 0;
  for (;;) {
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinFor;
    int spins = 0;
    while (generation_.load() == seen && !stopping_.load()) {
      Pause();
      // The clock is read now and then only; it costs more than a pause.
      if (++spins % 1024 == 0 && std::chrono::steady_clock::now() > spinUntil) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        wake_.wait(lock, [&] { return generation_.load() != seen || stopping_.load(); });
        sleepers_.fetch_sub(1);
      }
    }
    if (stopping_.load()) return;
    seen = generation_.load();
    std::exception_ptr failure;
    TakeParts(parts_, failure);
    if (failure) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = failure;
    }
    pending_.fetch_sub(1);
  }
}

}  // namespace virmal
