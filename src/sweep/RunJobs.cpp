#include "sweep/RunJobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "driver/StopRequest.h"
#include "tick/parallel/Workers.h"

namespace virmal::sweep {
namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<FinishedRun> done;
  std::string error;  // the first failure of a run
  int working = 0;    // threads still running
  // With one job the runs go on the calling thread, which then hands each
  // run over as it ends.
  std::function<void()> afterRun;
};

// The k-th run to run: the k-th of the shard's runs not yet finished.
uint64_t NthRun(const JobsSetup& setup, uint64_t k) {
  // Every finished run at or before the answer moves it one further on.
  uint64_t position = k;
  std::size_t skipped = 0;
  for (;;) {
    const uint64_t id = setup.shard.index + position * setup.shard.count;
    const auto upTo = static_cast<std::size_t>(
        std::upper_bound(setup.done.begin(), setup.done.end(), id) - setup.done.begin());
    if (upTo == skipped) return id;
    position += upTo - skipped;
    skipped = upTo;
  }
}

void Work(const JobsSetup& setup, std::atomic<uint64_t>& next, Shared& shared, CoreShare& share) {
  RunScratch scratch;
  std::string series;
  for (;;) {
    if (StopFlag().load()) break;
    const uint64_t k = next.fetch_add(1);
    if (k >= setup.Count()) break;
    const PlannedRun planned = RunAt(*setup.plan, NthRun(setup, k));
    RunRow row;
    std::string error;
    series.clear();
    RunEnd end = RunEnd::kFailed;
    try {
      end = RunOne(planned, setup.files ? setup.files(planned) : RunFiles{}, setup.plan->series ? &series : nullptr,
                   StopFlag(), scratch, row, error, &share);
    } catch (const std::exception& e) {
      error = std::string("run ") + std::to_string(planned.id) + ": " + e.what();
    }
    if (end == RunEnd::kStopped) break;
    if (end == RunEnd::kFailed) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      if (shared.error.empty()) shared.error = error;
      RequestStop(0);
      break;
    }
    FinishedRun finished;
    finished.id = planned.id;
    AppendRunRow(row, finished.row);
    finished.series.swap(series);
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.done.push_back(std::move(finished));
      shared.changed.notify_all();
    }
    if (shared.afterRun) shared.afterRun();
  }
  // No run left for this thread: its core goes to the runs still going.
  share.JobLeft();
  std::lock_guard<std::mutex> lock(shared.mutex);
  --shared.working;
  shared.changed.notify_all();
}

}  // namespace

RunEnd RunJobs(const JobsSetup& setup, std::string& error) {
  Shared shared;
  std::atomic<uint64_t> next{0};
  const int threads = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(setup.jobs, 1)), setup.Count()));
  // Never more than the machine's, whatever a caller asked for.
  CoreShare ownShare(std::min(setup.jobs, Workers::Cores()));
  CoreShare& share = setup.share ? *setup.share : ownShare;
  std::string failure;
  uint64_t handed = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  // Hands the finished runs over, on the calling thread; true once every thread is done.
  auto handOver = [&] {
    std::deque<FinishedRun> batch;
    bool over = false;
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      batch.swap(shared.done);
      over = shared.working == 0;
    }
    for (FinishedRun& run : batch) {
      ++handed;
      // After a failure the finished runs are still kept, for the resume.
      std::string why;
      if (!setup.finished(run, why) && failure.empty()) {
        failure = why;
        RequestStop(0);
      }
    }
    if (setup.progress && std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(500)) {
      lastProgress = std::chrono::steady_clock::now();
      setup.progress();
    }
    return over && batch.empty();
  };

  shared.working = threads;
  share.JobsStarted(threads);
  if (threads <= 1) {
    shared.afterRun = handOver;
    Work(setup, next, shared, share);
    while (!handOver()) {
    }
  } else {
    std::vector<std::thread> team;
    try {
      for (int t = 0; t < threads; ++t) team.emplace_back([&] { Work(setup, next, shared, share); });
    } catch (const std::exception& e) {
      failure = std::string("cannot start the sweep's threads: ") + e.what();
      std::lock_guard<std::mutex> guard(shared.mutex);
      shared.working -= threads - static_cast<int>(team.size());  // those never started
      for (int t = static_cast<int>(team.size()); t < threads; ++t) share.JobLeft();
      RequestStop(0);
    }
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return !shared.done.empty() || shared.working == 0; });
      }
      if (handOver()) break;
    }
    for (std::thread& t : team) t.join();
  }
  if (setup.progress) setup.progress();
  if (failure.empty()) failure = shared.error;
  if (!failure.empty()) {
    error = failure;
    return RunEnd::kFailed;
  }
  // A signal after the last run has ended stops nothing.
  return handed == setup.Count() ? RunEnd::kDone : RunEnd::kStopped;
}

}  // namespace virmal::sweep
