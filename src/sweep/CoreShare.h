#pragma once
// The cores of a sweep, held by its job threads while runs are left to take,
// and lent to the runs still going once there are not: a job thread that
// finds no run left gives its core up, and the runs on maps that share their
// ticks take their part of the cores so freed as tick teams. The last runs of
// a sweep then end sooner instead of leaving most cores idle.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace virmal::sweep {

class CoreShare {
 public:
  // `cores` the sweep's threads may hold in all, at least 1.
  explicit CoreShare(int cores);

  // `jobs` job threads start; each holds a core until JobLeft.
  void JobsStarted(int jobs);
  // A job thread takes no more runs: its core is free.
  void JobLeft();

  // A run on a map that shares its ticks starts on a job thread, with a team
  // of 1 (that thread alone) and about `work` left to do (its ticks left
  // times its cities); the run's number for the calls below.
  int RunStarted(int64_t work);
  // Before each of its ticks: the team the run holding `team` threads (its
  // job's own among them), with `work` left, is to have now. Only ever grows,
  // never makes the sweep hold more threads than its cores, and stays 1
  // where the run's part is too few threads to be worth a team. The parts go
  // by the work left, so that the runs furthest from their end, which the
  // sweep waits for, get the most; runs alike get alike parts.
  int TeamFor(int run, int team, int64_t work);
  // The run holding `team` threads ends, or gives its team up for good: its
  // lent threads come back (its own stays held by its job).
  void RunEnded(int run, int team);

  // The threads the sweep holds now: its job threads and the threads lent.
  int Held() const;
  // The most it ever held, and the largest team it ever lent (for tests).
  int MostHeld() const;
  int LargestTeam() const;

 private:
  void Note();  // under mutex_

  const int cores_;
  // Job threads still taking runs; once below cores_, TeamFor looks.
  std::atomic<int> jobs_{0};
  mutable std::mutex mutex_;
  // The work left of each sharing run going, as last told; -1 for a number
  // free for the next run.
  std::vector<int64_t> work_;
  int lent_ = 0;  // threads lent beyond the runs' own
  int mostHeld_ = 0;
  int largestTeam_ = 1;
};

}  // namespace virmal::sweep
