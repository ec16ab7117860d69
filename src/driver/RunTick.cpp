#include "driver/RunTick.h"

#include <algorithm>

#include "combat/Combat.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"
#include "world/Tally.h"

namespace virmal {
namespace {

// The allegiance pass shares the economy's threads and blocks of rows: each
// block's cities whose capital is a root are taken once the campaigns are
// fought, on the thread that acted on the block, and its negative garrisons
// cleared with them (no pass before the map is drawn reads Warriors); the
// few cities left follow on this thread in row-major order.
struct SharedAllegiancePass {
  SharedAllegiances* shared;
};

void ResolveBlockAllegiances(World& world, int block, RowBlock rows, void* context) {
  SharedAllegiances& shared = *static_cast<SharedAllegiancePass*>(context)->shared;
  ResolveDirectAllegiances(world, rows.first, rows.last, shared, shared.blocks[static_cast<std::size_t>(block)]);
  ClearNegativeWarriors(world, rows.first, rows.last);
}

// Room for every city of every block, so that no thread allocates (and
// fails part-way, leaving marks behind) while the team runs.
void ReserveAllegianceBlocks(const World& world, SharedAllegiances& shared, int blocks) {
  if (shared.blocks.size() < static_cast<std::size_t>(blocks)) shared.blocks.resize(static_cast<std::size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    const RowBlock rows = RowsOf(b, blocks, world.N);
    const auto cities = static_cast<std::size_t>(rows.last - rows.first + 1) * static_cast<std::size_t>(world.M);
    AllegianceRows& block = shared.blocks[static_cast<std::size_t>(b)];
    block.deferred.reserve(cities);
    block.recoloured.reserve(cities);
    block.roots.reserve(cities);
  }
}

// The economy shared by the team, the campaigns fought row by row on this
// thread right behind its last actions, and the allegiance pass.
void RunSharedTick(World& world, Rng& rng, EventLog& log, TickTeam& team) {
  SharedAllegiancePass pass{&team.allegiances};
  team.economy.afterCampaigns = ResolveBlockAllegiances;
  team.economy.afterContext = &pass;
  StartEconomyInParallel(world, rng, team.workers, team.economy, ClearSizes);
  ReserveAllegianceBlocks(world, team.allegiances, team.economy.blocks);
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
      EndCampaigns(world, team.economy, false);
      FinishEconomyInParallel(team.workers, team.economy);
    } catch (...) {
    }
    throw;
  }
  EndCampaigns(world, team.economy, true);
  try {
    FinishEconomyInParallel(team.workers, team.economy);
  } catch (...) {
    // A thread failed: the world is lost, the team's marks are not.
    std::fill(team.allegiances.deferred.begin(), team.allegiances.deferred.end(), uint8_t{0});
    throw;
  }
  ResolveDeferredAllegiances(world, team.allegiances, static_cast<std::size_t>(team.economy.blocks));
}

// The tally from the roots the allegiance pass listed, which alone count
// cities, rather than from every record of the map, which the team's
// threads hold in their caches.
Tally TallyOfRoots(const World& world, const TickTeam& team) {
  Tally tally;
  for (int b = 0; b < team.economy.blocks; ++b) TallyRoots(world, team.allegiances.blocks[static_cast<std::size_t>(b)].roots, tally);
  TallyRoots(world, team.allegiances.newRoots, tally);
  return tally.leader != nullptr ? tally : TallyWorld(world);
}

}  // namespace

int TickThreadsFor(const World& world, int threads) {
  const int count = std::min({threads, Workers::Cores(), Workers::kMostForTick});
  return SharesTicks(world) && count >= Workers::kFewestForTick ? count : 1;
}

int DefaultTickThreadsFor(const World& world) {
  return int64_t{world.N} * world.M >= kDefaultTeamFromCities ? TickThreadsFor(world, Workers::DefaultCount()) : 1;
}

int SpareCores(int busy) { return std::max(Workers::Cores() - busy, 0); }

TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team) {
  const bool shared = team && team->workers.Count() > 1 && int64_t{world.N} * world.M >= team->fromCities;
  Tally tally;
  if (shared) {
    RunSharedTick(world, rng, log, *team);
    const bool revoltsSuspended = RevoltsSuspended(world);
    CheckRevolts(world, rng, log);
    tally = revoltsSuspended ? TallyOfRoots(world, *team) : TallyWorld(world);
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
    tally = TallyWorld(world);
  }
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
