#include "driver/RunTick.h"

#include <algorithm>

#include "combat/Combat.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"
#include "world/Tally.h"

namespace virmal {
namespace {

// The economy shared by the team, and the campaigns fought row by row on this
// thread right behind its last actions.
void RunSharedEconomyAndCampaigns(World& world, Rng& rng, EventLog& log, TickTeam& team) {
  StartEconomyInParallel(world, rng, team.workers, team.economy, ClearSizes);
  try {
    EconomyGate gate(team.workers, team.economy);
    for (int32_t i = 1; i <= world.N; ++i) {
      // The campaigns of row i reach row i + kTargetReach, whose cells the
      // dispatch of row i + 2 * kTargetReach reads as the economy found them.
      gate.AwaitRows(std::min(i + 2 * kTargetReach, world.N));
      const RowCampaigns row = gate.CampaignsOn(i);
      ResolveCampaignsAt(world, rng, log, i, row.cols, row.count);
    }
  } catch (...) {
    // Out of memory for the log: the other threads still hold the world.
    try {
      FinishEconomyInParallel(team.workers, team.economy);
    } catch (...) {
    }
    throw;
  }
  FinishEconomyInParallel(team.workers, team.economy);
}

}  // namespace

int TickThreadsFor(const World& world, int threads) {
  const int count = std::min({threads, Workers::Cores(), Workers::kMostForTick});
  return SharesTicks(world) && count >= Workers::kFewestForTick ? count : 1;
}

int SpareCores(int busy) { return std::max(Workers::Cores() - busy, 0); }

TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team) {
  if (team && team->workers.Count() > 1 && SharesTicks(world)) {
    RunSharedEconomyAndCampaigns(world, rng, log, *team);
  } else {
    RunEconomy(world, rng);
    // Row by row, each row's sizes while its cells are at hand: the campaigns
    // never read them.
    for (int32_t i = 1; i <= world.N; ++i) {
      ResolveCampaignsOnRow(world, rng, log, i);
      ClearSizes(world, i, i);
    }
  }
  ResolveAllegiances(world);
  CheckRevolts(world, rng, log);
  ClearNegativeWarriors(world);
  const Tally tally = TallyWorld(world);
  DrawMap(world, canvas);
  ShowLeader(world, tally, log, canvas);
  ++world.TicksDone;

  TickResult result;
  result.GameOver = tally.over;
  result.LeaderSize = tally.leaderSize;
  result.States = tally.states;
  result.LogWritten = log.Flush();
  return result;
}

}  // namespace virmal
