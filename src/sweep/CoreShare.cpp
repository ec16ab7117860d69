#include "sweep/CoreShare.h"

#include <algorithm>

#include "tick/parallel/Workers.h"

namespace virmal::sweep {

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

void CoreShare::RunStarted() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++runs_;
}

int CoreShare::TeamFor(int team) {
  // While every job holds its core there is nothing to lend: the common case
  // of a long sweep, asked before every tick of every run, without the lock.
  if (jobs_.load(std::memory_order_relaxed) >= cores_) return team;
  std::lock_guard<std::mutex> lock(mutex_);
  const int spare = cores_ - jobs_.load(std::memory_order_relaxed);
  if (spare <= 0 || runs_ == 0) return team;
  // An even part of the freed cores for every sharing run; what the others
  // already hold comes first, so the sum never passes the cores.
  const int fair = 1 + spare / runs_;
  const int free = spare - lent_ + (team - 1);
  int want = std::min({fair, 1 + free, Workers::kMostForTick});
  if (want < Workers::kFewestForTick) want = 1;
  if (want <= team) return team;
  lent_ += want - team;
  largestTeam_ = std::max(largestTeam_, want);
  Note();
  return want;
}

void CoreShare::RunEnded(int team) {
  std::lock_guard<std::mutex> lock(mutex_);
  lent_ -= team - 1;
  --runs_;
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
