#include "sweep/RunOne.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/ReplaceFile.h"
#include "driver/RunLoop.h"
#include "log/FileSink.h"
#include "log/SyncLogWriter.h"
#include "sweep/CountingOutput.h"
#include "view/HeadlessPicture.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "world/Random.h"
#include "world/Tally.h"

namespace virmal::sweep {
namespace {

// The run's team, re-formed between ticks as the sweep's other jobs leave
// cores free; joined before its cores go back, so the sweep never holds
// more threads than its cores.
class SharedTeam {
 public:
  // A run of `ticks` at most on a map of `cities`.
  SharedTeam(CoreShare* share, uint64_t ticks, int64_t cities) : share_(share), ticksLeft_(ticks), cities_(cities) {
    if (share_) run_ = share_->RunStarted(WorkLeft());
  }
  ~SharedTeam() { Leave(); }
  SharedTeam(const SharedTeam&) = delete;
  SharedTeam& operator=(const SharedTeam&) = delete;

  TickTeam* ForTick() {
    if (!share_) return team_.get();
    const int want = share_->TeamFor(run_, held_, WorkLeft());
    if (ticksLeft_ > 0) --ticksLeft_;
    if (want == held_) return team_.get();
    team_.reset();
    held_ = want;
    try {
      team_ = std::make_unique<TickTeam>(want);
    } catch (const std::exception&) {
      // Threads the system would not give: the run goes on alone, as it
      // began, and asks no more.
      Leave();
    }
    return team_.get();
  }

  // The ticks are over: the team's threads end and their cores go back.
  void Leave() {
    team_.reset();
    if (share_) share_->RunEnded(run_, held_);
    share_ = nullptr;
    held_ = 1;
  }

 private:
  // From the cap, as a run's end is not known before it comes: runs to the
  // end count alike but for their maps.
  int64_t WorkLeft() const {
    return static_cast<int64_t>(std::min<uint64_t>(ticksLeft_, uint64_t{1} << 24)) * cities_;
  }

  CoreShare* share_;
  uint64_t ticksLeft_;
  int64_t cities_;
  int run_ = 0;
  std::unique_ptr<TickTeam> team_;
  int held_ = 1;  // threads the share counts for this run, its own among them
};

}  // namespace

RunScratch::RunScratch() : world_(std::make_unique<World>()) {}

World& RunScratch::Fresh(int32_t rows, int32_t cols) {
  World& world = *world_;
  // Every pass keeps to the map and its border, rows 0 to N + 1.
  const int32_t clear = std::min<int32_t>(kGridSide, usedRows_ + 2);
  for (int32_t r = 0; r < clear; ++r) {
    world.Gos[r].fill(Gostvo{});
    world.Pohody[r].fill(Pohod{});
  }
  usedRows_ = rows;
  world.N = rows;
  world.M = cols;
  // The cell sizes a dump holds, as headless computes them from its default picture.
  world.CellW = kDefaultPictureWidth / cols;
  world.CellH = kDefaultPictureHeight / rows;
  world.BiggestName = {};
  world.PrevBiggestName = {};
  world.RevoltFlag = 0;
  world.TicksDone = 0;
  return world;
}

RunEnd RunOne(const PlannedRun& planned, const RunFiles& files, std::string* series, const std::atomic<bool>& stop,
              RunScratch& scratch, RunRow& row, std::string& error, CoreShare* share) {
  World& world = scratch.Fresh(planned.rows, planned.cols);
  // Counted from the start, so that the runs already going leave it its part
  // of the free cores. A map the default would leave to one thread never
  // asks: its ticks run slower shared.
  const int64_t cities = int64_t{world.N} * world.M;
  SharedTeam team(cities >= kDefaultTeamFromCities ? share : nullptr, planned.tickCap, cities);
  Rng rng(planned.seed);
  row = RunRow{};
  row.planned = planned;

  // Logs off, the records are only counted; a kept log is written on this
  // thread too, as a sweep runs one run per core.
  EventLog log;
  std::unique_ptr<LogOutput> file;
  const std::string logTemp = files.log.empty() ? "" : base::TempPathFor(files.log);
  if (!logTemp.empty()) {
    std::unique_ptr<FileSink> sink = FileSink::Open(logTemp, FileSink::kEmptyNow, error);
    if (!sink) {
      error = "cannot write the " + error;
      return RunEnd::kFailed;
    }
    file = std::make_unique<SyncLogWriter>(std::move(sink), logTemp);
  }
  // A run that stops or fails leaves no part of a log behind.
  struct TempLog {
    const std::string& path;
    bool kept = false;
    ~TempLog() {
      if (!path.empty() && !kept) std::remove(path.c_str());
    }
  } temp{logTemp};
  auto output = std::make_unique<CountingOutput>(std::move(file));
  CountingOutput& counts = *output;
  log.UseOutput(std::move(output));
  GenerateWorld(world, rng);

  // Each tick's counts into the row, and into the series when there is one.
  struct CountHook : RunHook {
    CountHook(RunRow& row, CountingOutput& counts, const PlannedRun& planned, std::string* series, SharedTeam& team)
        : row(row), counts(counts), planned(planned), series(series), team(team) {}
    TickTeam* TeamForTick(TickTeam*) override { return team.ForTick(); }
    bool AfterTick(const World& world, const TickResult& result) override {
      const LogCounts tick = counts.TakeTicks();
      row.counts += tick;
      if (series) {
        TickRow t;
        t.tick = world.TicksDone;
        t.states = result.States;
        t.leaderSize = result.LeaderSize;
        t.leader = world.BiggestName;
        t.counts = tick;
        AppendTickRow(planned.id, t, *series);
      }
      return true;
    }
    RunRow& row;
    CountingOutput& counts;
    const PlannedRun& planned;
    std::string* series;
    SharedTeam& team;
  } hook(row, counts, planned, series, team);
  const LoopResult loop = RunTicks({world, rng, log}, {planned.tickCap, &stop}, &hook);
  team.Leave();
  row.ticks = loop.ticks;
  if (loop.end == LoopEnd::kStop) return RunEnd::kStopped;
  if (loop.end == LoopEnd::kLogFailed) {
    error = "cannot write the " + log.LastError();
    return RunEnd::kFailed;
  }
  row.over = loop.end == LoopEnd::kOver;
  const TickResult& result = loop.last;
  if (!log.Close()) {
    error = "cannot write the " + log.LastError();
    return RunEnd::kFailed;
  }
  if (!logTemp.empty()) {
    if (std::rename(logTemp.c_str(), files.log.c_str()) != 0) {
      error = "cannot rename " + logTemp + " to " + files.log + ": " + std::strerror(errno);
      return RunEnd::kFailed;
    }
    temp.kept = true;
  }
  if (!files.dump.empty() && !SaveDump(files.dump, world, rng.State(), error)) {
    error = "cannot write the " + error;
    return RunEnd::kFailed;
  }
  row.states = TallyWorld(world).states;
  row.leaderSize = result.LeaderSize;
  row.leader = world.BiggestName;
  return RunEnd::kDone;
}

}  // namespace virmal::sweep
