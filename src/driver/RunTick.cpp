#include "driver/RunTick.h"

#include "combat/Combat.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"

namespace virmal {

TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team) {
  const bool shared = team && team->workers.Count() > 1 && int64_t{world.N} * world.M >= kSharedFromCities;
  if (shared) {
    // The campaigns are fought right behind the economy's last actions.
    StartEconomyInParallel(world, rng, team->workers, team->economy, true);
    EconomyGate gate(team->workers, team->economy);
    try {
      ResolveCampaigns(world, rng, log, &gate);
    } catch (...) {
      // Out of memory for the log: the other threads still hold the world.
      try {
        FinishEconomyInParallel(team->workers, team->economy);
      } catch (...) {
      }
      throw;
    }
    FinishEconomyInParallel(team->workers, team->economy);
  } else {
    RunEconomy(world, rng);
    ResolveCampaigns(world, rng, log);
  }
  ResolveAllegiances(world);
  TickState tick;
  CheckRevolts(world, rng, log);
  DrawMap(world, tick, canvas);
  ShowLeader(world, tick, log, canvas);
  ++world.TicksDone;

  TickResult result;
  result.GameOver = tick.GameOver;
  result.LeaderSize = tick.LeaderSize;
  result.LogWritten = log.Flush();
  return result;
}

}  // namespace virmal
