#pragma once
// The cores of a sweep, held by its job threads while runs are left to take,
// and lent to the runs still going once there are not: a job thread that
// finds no run left gives its core up, and the runs on maps that share their
// ticks take their part of the cores so freed as tick teams. The last runs of
// a sweep then end sooner instead of leaving most cores idle.
#include <atomic>
#include <mutex>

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
  // of 1 (that thread alone).
  void RunStarted();
  // Before each of its ticks: the team the run holding `team` threads (its
  // job's own among them) is to have now. Only ever grows, to its part of the
  // free cores, and never makes the sweep hold more threads than its cores;
  // stays 1 where that part is too few threads to be worth a team.
  int TeamFor(int team);
  // The run holding `team` threads ends, or gives its team up for good: its
  // lent threads come back (its own stays held by its job).
  void RunEnded(int team);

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
  int runs_ = 0;  // sharing runs going
  int lent_ = 0;  // threads lent beyond the runs' own
  int mostHeld_ = 0;
  int largestTeam_ = 1;
};

}  // namespace virmal::sweep
