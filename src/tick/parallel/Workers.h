#pragma once
// A few threads that share the passes whose cities do not depend on each
// other's order. Every job is split into parts by rows, and the parts write
// disjoint cells, so a run gives the same bytes whatever the number of threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace virmal {

class Workers {
 public:
  // `count` threads in all, the caller's own among them; 1 starts none.
  explicit Workers(int count);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads worth having here: one per core, at most 6. The economy
  // keeps ahead of the campaigns with 6; more only moved the world between
  // more caches.
  static int DefaultCount();
  int Count() const { return count_; }

  // Runs job(part) for every part in 0..parts-1 and returns when all are
  // done. The threads, the caller's among them, take the next part as they
  // come free: a thread whose cache holds less of the world is slower, so
  // fixed shares left the caller waiting. An exception from a part is
  // rethrown here once all parts have ended.
  void Run(int parts, const std::function<void(int part)>& job);

  // Run in three steps, for a job whose later parts wait on work the caller
  // does meanwhile. Start hands the parts out to the other threads and returns
  // at once; `job` must live until Finish. TakePartsUpTo runs, on the calling
  // thread, every part up to `part` that no thread has taken yet. Finish takes
  // what is left and waits for all, as Run does. Parts are taken in order, so
  // a part may wait for an earlier one, or for the caller, but never for a
  // later one.
  void Start(int parts, const std::function<void(int part)>& job);
  void TakePartsUpTo(int part);
  void Finish();

 private:
  void Serve();
  void TakeParts(int last, std::exception_ptr& failure);

  int count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;  // guards sleeping and failure_
  std::condition_variable wake_;
  // The job is published by the increment of generation_ and read after it.
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  std::atomic<int> nextPart_{0};
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> pending_{0};  // threads other than the caller still on the job
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stopping_{false};
  std::exception_ptr failure_;
  std::exception_ptr callerFailure_;  // the caller's own, between Start and Finish
};

// Waits for `ready()` on a thread that expects it within microseconds.
template <typename Ready>
void SpinUntil(Ready ready) {
  for (int spins = 0; !ready(); ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    // Someone else may need this core for the awaited work itself.
    if (spins > 4096) std::this_thread::yield();
  }
}

// The rows 1..rows as `parts` contiguous blocks: part `part` gets [first, last].
struct RowBlock {
  int32_t first;
  int32_t last;
};
inline RowBlock RowsOf(int part, int parts, int32_t rows) {
  return {static_cast<int32_t>(int64_t{rows} * part / parts) + 1, static_cast<int32_t>(int64_t{rows} * (part + 1) / parts)};
}

}  // namespace virmal
