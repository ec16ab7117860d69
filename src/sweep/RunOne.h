#pragma once
// One run of a sweep, on the calling thread. While the sweep has a run for
// every core it runs with no thread team, as a team's spinning would only
// take cores from the other runs; its last runs take the cores the others
// leave as teams (CoreShare).
#include <atomic>
#include <memory>
#include <string>

#include "sweep/CoreShare.h"
#include "sweep/Rows.h"
#include "world/World.h"

namespace virmal::sweep {

struct RunFiles {
  std::string log;   // the run's event log, or "" for none
  std::string dump;  // the world after the last tick, or "" for none
};

enum class RunEnd { kDone, kStopped, kFailed };

// Space for the runs of one job: the world is large, and clearing only what
// the last run used is cheaper than a new one per run.
class RunScratch {
 public:
  RunScratch();
  // A blank world of rows x cols.
  World& Fresh(int32_t rows, int32_t cols);

 private:
  std::unique_ptr<World> world_;
  int32_t usedRows_ = kGridSide - 2;
};

// Runs `planned` to its end or cap. With `series`, appends the run's rows of
// series.csv to it. Stops between ticks once `stop` is set (kStopped); a
// file that cannot be written gives kFailed and `error`. With `share`, a map
// that shares its ticks asks it before every tick for a team of the cores
// other jobs have left; the bytes are the same either way.
RunEnd RunOne(const PlannedRun& planned, const RunFiles& files, std::string* series, const std::atomic<bool>& stop,
              RunScratch& scratch, RunRow& row, std::string& error, CoreShare* share = nullptr);

}  // namespace virmal::sweep
