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

// A 32-bit word that threads wait on, for each other's progress. A wait
// spins briefly, as the work it awaits usually ends within microseconds, then
// sleeps on the word itself (a futex), so that a thread with nothing to do
// leaves its core to others, and a change wakes only the threads waiting on
// that word. Loads acquire and changes release, so that what a thread wrote
// before a change is seen by the one that waited for it.
class Watched {
 public:
  // About 5 to 10 microseconds of pauses on the processors of today: longer
  // spins only burnt the cores (bench/threads).
  static constexpr int kSpins = 256;

  uint32_t Load() const { return value_.load(std::memory_order_acquire); }
  void Store(uint32_t value) {
    value_.store(value);
    Wake();
  }
  // The value after the change.
  uint32_t Add(uint32_t delta) {
    const uint32_t value = value_.fetch_add(delta) + delta;
    Wake();
    return value;
  }
  uint32_t Subtract(uint32_t delta) {
    const uint32_t value = value_.fetch_sub(delta) - delta;
    Wake();
    return value;
  }

  // Returns once `ready(value)` holds; `spins` 0 sleeps at once, for a wait
  // that the caller knows to be long.
  template <typename Ready>
  void Await(Ready ready, int spins = kSpins) {
    if (SpinFor(ready, spins)) return;
    for (;;) {
      sleepers_.fetch_add(1);
      // Read after the count went up: a change after this read sees a
      // sleeper and wakes it; the wait returns at once if the word has moved.
      const uint32_t seen = value_.load();
      const bool done = ready(seen);
      if (!done) value_.wait(seen);
      sleepers_.fetch_sub(1);
      if (done || ready(Load())) return;
    }
  }

  // The spin alone: whether `ready(value)` came to hold within it.
  template <typename Ready>
  bool SpinFor(Ready ready, int spins = kSpins) {
    for (int k = 0; k < spins; ++k) {
      if (ready(Load())) return true;
      Pause();
    }
    return ready(Load());
  }

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

 private:
  void Wake() {
    if (sleepers_.load() != 0) value_.notify_all();
  }

  std::atomic<uint32_t> value_{0};
  std::atomic<uint32_t> sleepers_{0};
};

// A flag set once per pass, on a watched word.
class Mark {
 public:
  void Clear() { word_.Store(0); }
  void Set() { word_.Store(1); }
  bool IsSet() const { return word_.Load() != 0; }
  void Await(int spins = Watched::kSpins) {
    word_.Await([](uint32_t v) { return v != 0; }, spins);
  }
  bool SpinFor() {
    return word_.SpinFor([](uint32_t v) { return v != 0; });
  }

 private:
  Watched word_;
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
  // The most threads a tick's team has. On 200 x 200 a tick got no faster
  // beyond 6, only costlier: more threads ran as fast or slower, for more
  // CPU time, moving the world between more caches (bench/threads).
  static constexpr int kMostForTick = 6;
  // The fewest a tick's team is worth having with: the economy's shared form
  // costs more than its plain form, and with 2 threads one of them bears all
  // of it, so a tick was slower than on one thread (bench/threads).
  static constexpr int kFewestForTick = 3;
  // The threads worth having here for a tick: one per core, at most
  // kMostForTick, and 1 where the cores are fewer than kFewestForTick.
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
  // Run in two steps, for a caller with other work meanwhile: Start hands
  // the parts to the other threads and returns at once; `job` must live
  // until Finish, which runs on the calling thread the parts no thread has
  // taken yet and then waits for all, as Run does.
  void Start(int parts, const std::function<void(int part)>& job);
  void Finish();

 private:
  void Serve(int index);
  void TakeParts(std::exception_ptr& failure);

  int count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;  // guards failure_
  // The job is published by the change of generation_ and read after it.
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  bool onEach_ = false;  // the job is StartOnEach's
  std::atomic<int> nextPart_{0};
  std::atomic<bool> stopping_{false};
  Watched generation_;  // a new job, or the end: the other threads wait on it
  Watched pending_;     // threads other than the caller still on the job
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
