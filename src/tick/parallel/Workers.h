#pragma once
// A few threads that share the passes whose cities do not depend on each
// other's order. Every job is split into parts by rows, and the parts write
// disjoint cells, so a run gives the same bytes whatever the number of threads.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace virmal {

// Where threads wait for each other's progress. A wait spins briefly, as the
// work it awaits usually ends within microseconds, then sleeps until the
// next Notify, so that a thread with nothing to do leaves its core to others.
class WaitPoint {
 public:
  // About 30 to 60 microseconds of pauses on the processors of today.
  static constexpr int kSpins = 2048;

  // Returns once `ready()` holds. It must turn from false to true only, by a
  // store (release or stronger) that the storing thread follows with Notify.
  // A thread that knows the wait is long spins less.
  template <typename Ready>
  void Await(Ready ready, int most = kSpins) {
    for (int spins = 0; spins < most; ++spins) {
      if (ready()) return;
      Pause();
    }
    for (;;) {
      sleepers_.fetch_add(1);
      const uint32_t seen = epoch_.load();
      // Seen false after the count went up: the Notify still to come sees
      // a sleeper and wakes it, or moves the epoch on before it sleeps.
      const bool done = ready();
      if (!done) epoch_.wait(seen);
      sleepers_.fetch_sub(1);
      if (done || ready()) return;
    }
  }

  // The spin alone: whether `ready()` came to hold within it.
  template <typename Ready>
  bool SpinFor(Ready ready) {
    for (int spins = 0; spins < kSpins; ++spins) {
      if (ready()) return true;
      Pause();
    }
    return ready();
  }

  void Notify() {
    epoch_.fetch_add(1);
    if (sleepers_.load() > 0) epoch_.notify_all();
  }

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

 private:
  std::atomic<uint32_t> epoch_{0};
  std::atomic<int> sleepers_{0};
};

class Workers {
 public:
  // `count` threads in all, the caller's own among them, and never more than
  // the cores this process may run on; 1 starts none.
  explicit Workers(int count);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The cores this process may run on (its affinity mask), at least 1.
  static int Cores();
  // The threads worth having here: one per core, at most 6. The economy
  // keeps ahead of the campaigns with 6; more only moved the world between
  // more caches.
  static int DefaultCount();
  int Count() const { return count_; }

  // Runs job(part) for every part in 0..parts-1 and returns when all are
  // done. The threads, the caller's among them, take the next part as they
  // come free. An exception from a part is rethrown here once all parts have
  // ended.
  void Run(int parts, const std::function<void(int part)>& job);

  // Runs job(k) once on each thread but the caller's, k = 0..Count() - 2, for
  // a job whose threads wait on each other's progress and so must all run at
  // once. Returns at once; `job` must live until Finish, which waits for all
  // and rethrows the first exception, as Run does.
  void StartOnEach(const std::function<void(int thread)>& job);
  void Finish();

 private:
  void Serve(int index);
  void TakeParts(std::exception_ptr& failure);

  int count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;  // guards failure_
  // The job is published by the increment of generation_ and read after it.
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  bool onEach_ = false;  // the job is StartOnEach's
  std::atomic<int> nextPart_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> pending_{0};  // threads other than the caller still on the job
  std::atomic<bool> stopping_{false};
  WaitPoint jobs_;  // a new job, or the end: the other threads wait here
  WaitPoint done_;  // pending_ reaching 0: the caller waits here
  std::exception_ptr failure_;
  std::exception_ptr callerFailure_;  // the caller's own parts' during Run
};

// The rows 1..rows as `parts` contiguous blocks: part `part` gets [first, last].
struct RowBlock {
  int32_t first;
  int32_t last;
};
inline RowBlock RowsOf(int part, int parts, int32_t rows) {
  return {static_cast<int32_t>(int64_t{rows} * part / parts) + 1, static_cast<int32_t>(int64_t{rows} * (part + 1) / parts)};
}

}  // namespace virmal
