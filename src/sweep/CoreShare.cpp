#include "sweep/CoreShare.h"

#include <algorithm>

#include "tick/parallel/Workers.h"

namespace virmal::sweep {
namespace {

// Small enough that the cores times the sum of every run's stays in range.
int64_t Clamped(int64_t work) { return std::clamp<int64_t>(work, 1, int64_t{1} << 40); }

}  // namespace

CoreShare::CoreShare(int cores) : cores_(std::max(cores, 1)) {}

void CoreShare::JobsStarted(int jobs) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.fetch_add(jobs);
  Note();
}

void CoreShare::JobLeft() {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.fetch_sub(1);
}

int CoreShare::RunStarted(int64_t work) {
  std::lock_guard<std::mutex> lock(mutex_);
  work = Clamped(work);
  const auto free = std::find(work_.begin(), work_.end(), -1);
  if (free != work_.end()) {
    *free = work;
    return static_cast<int>(free - work_.begin());
  }
  work_.push_back(work);
  return static_cast<int>(work_.size()) - 1;
}

int CoreShare::TeamFor(int run, int team, int64_t work) {
  // While every job holds its core there is nothing to lend: the common case
  // of a long sweep, asked before every tick of every run, without the lock.
  if (jobs_.load(std::memory_order_relaxed) >= cores_) return team;
  std::lock_guard<std::mutex> lock(mutex_);
  work_[static_cast<std::size_t>(run)] = Clamped(work);
  const int spare = cores_ - jobs_.load(std::memory_order_relaxed);
  if (spare <= 0) return team;
  // This run's part of the freed cores, by its share of the work left (a
  // run not asked since the cores came free counts with what it last told,
  // more than it has, so this part is if anything too small, and grows at
  // the next tick). What the others already hold comes first, so the sum
  // never passes the cores.
  int64_t all = 0;
  for (int64_t w : work_) all += std::max<int64_t>(w, 0);
  const auto part = static_cast<int>(spare * work_[static_cast<std::size_t>(run)] / all);
  const int free = spare - lent_ + (team - 1);
  int want = std::min({1 + part, 1 + free, Workers::kMostForTick});
  if (want < Workers::kFewestForTick) want = 1;
  if (want <= team) return team;
  lent_ += want - team;
  largestTeam_ = std::max(largestTeam_, want);
  Note();
  return want;
}

void CoreShare::RunEnded(int run, int team) {
  std::lock_guard<std::mutex> lock(mutex_);
  lent_ -= team - 1;
  work_[static_cast<std::size_t>(run)] = -1;
}

int CoreShare::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.load() + lent_;
}

int CoreShare::MostHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostHeld_;
}

int CoreShare::LargestTeam() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return largestTeam_;
}

void CoreShare::Note() { mostHeld_ = std::max(mostHeld_, jobs_.load() + lent_); }

}  // namespace virmal::sweep
