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

// The allegiance pass by blocks of rows on the team, each block's negative
// garrisons cleared while its cells are at hand (no pass before the map is
// drawn reads Warriors), then the few cities left for the ordered step.
void ResolveAllegiancesShared(World& world, TickTeam& team) {
  SharedAllegiances& shared = team.allegiances;
  const int blocks = std::max(1, world.N / 8);
  if (shared.blocks.size() < static_cast<std::size_t>(blocks)) shared.blocks.resize(static_cast<std::size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    // Room for every city of the block, so that no thread allocates (and
    // fails part-way, leaving marks behind) while the team runs.
    const RowBlock rows = RowsOf(b, blocks, world.N);
    const auto cities = static_cast<std::size_t>(rows.last - rows.first + 1) * static_cast<std::size_t>(world.M);
    AllegianceRows& block = shared.blocks[static_cast<std::size_t>(b)];
    block.deferred.reserve(cities);
    block.recoloured.reserve(cities);
  }
  struct Pass {
    World& world;
    SharedAllegiances& shared;
    int blocks;
  } pass{world, shared, blocks};
  team.workers.Run(blocks, [&pass](int part) {
    const RowBlock rows = RowsOf(part, pass.blocks, pass.world.N);
    ResolveDirectAllegiances(pass.world, rows.first, rows.last, pass.shared,
                             pass.shared.blocks[static_cast<std::size_t>(part)]);
    ClearNegativeWarriors(pass.world, rows.first, rows.last);
  });
  ResolveDeferredAllegiances(world, shared, static_cast<std::size_t>(blocks));
}

}  // namespace

int TickThreadsFor(const World& world, int threads) {
  const int count = std::min({threads, Workers::Cores(), Workers::kMostForTick});
  return SharesTicks(world) && count >= Workers::kFewestForTick ? count : 1;
}

int SpareCores(int busy) { return std::max(Workers::Cores() - busy, 0); }

TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team) {
  const bool shared = team && team->workers.Count() > 1 && SharesTicks(world);
  if (shared) {
    RunSharedEconomyAndCampaigns(world, rng, log, *team);
    ResolveAllegiancesShared(world, *team);
    CheckRevolts(world, rng, log);
  } else {
    RunEconomy(world, rng);
    // Row by row, each row's sizes while its cells are at hand: the campaigns
    // never read them.
    for (int32_t i = 1; i <= world.N; ++i) {
      ResolveCampaignsOnRow(world, rng, log, i);
      ClearSizes(world, i, i);
    }
    ResolveAllegiances(world);
    CheckRevolts(world, rng, log);
    ClearNegativeWarriors(world);
  }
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
