#include "tick/Economy.h"

namespace virmal {
namespace {

// A city that builds or recruits, with its stocks as they stood at its turn.
struct Buyer {
  int32_t col;
  int32_t gold;
  int32_t food;
};

}  // namespace

// The same turns as ChooseCityAction after CollectIncome, city by city; but
// a row's fortresses and recruitments wait for the row's end and then go kind
// by kind. They draw nothing and touch only their own city, whose stocks no
// other turn reads, so the draws and the sums come out the same. A loop over
// one kind has no branch on a random draw, and the processor overlaps the
// long division chains of consecutive cities.
// Everything it calls is inlined, across the pass's files: link-time
// inlining left the actions as calls; inlining them cut the one-thread run's
// instructions by 8 % (callgrind). The two together took 11 % off the
// economy's time (BM_TickPasses, economy against the passes left as they were).
[[gnu::flatten]] void RunEconomy(World& world, Rng& rng) {
  IncomeShares shares;
  FortressPrices prices;
  Buyer fortress[kMaxMapSide];
  Buyer recruit[kMaxMapSide];
  for (int32_t i = 1; i <= world.N; ++i) {
    int32_t fortresses = 0, recruits = 0;
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& city = world.Gos[i][j];
      PayIncome(world, i, j, ComputeIncome(world, i, j, world.Gos[city.CapRow][city.CapCol].Size, shares));
      const uint32_t action = rng.Random(3);
      if (action == 2) {
        DispatchTroops(world, rng, i, j);
        continue;
      }
      const Buyer buyer{j, city.Gold, city.Food};
      fortress[fortresses] = buyer;
      recruit[recruits] = buyer;
      fortresses += action == 1;
      recruits += action == 0;
    }
    // A fortress the city cannot afford turns into recruitment in the same
    // turn; the city joins the list either way, and counts only then.
    for (int32_t n = 0; n < fortresses; ++n) {
      const Buyer& b = fortress[n];
      const Gostvo& city = world.Gos[i][b.col];
      recruit[recruits] = b;
      recruits += !BuildFortress(world, i, b.col, world.Gos[city.CapRow][city.CapCol].Size, b.gold, b.food, prices);
    }
    for (int32_t n = 0; n < recruits; ++n) RecruitWarriors(world, i, recruit[n].col, recruit[n].gold, recruit[n].food);
  }
}

}  // namespace virmal
