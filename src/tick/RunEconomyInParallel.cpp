// The economy pass shared by several threads, giving exactly the bytes of
// RunEconomy. A city's turn depends on the cities before it in only two ways,
// and both can be taken out of the order:
// - the draws: how many a city makes depends only on its first draw, on its
//   garrison and on its neighbours' states, none of which the pass changes;
// - the tribute it has received when it acts, which is a sum of increments
//   that wrap, so it can be summed apart from the arithmetic that makes them.
// So the threads first work out every city's income, one thread then walks the
// map in row-major order making the draws and summing the tribute, and the
// threads then take the actions, each city writing only its own cell.
#include <algorithm>

#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

constexpr uint8_t kHasWarriors = 1;
constexpr uint8_t kHasForeignNeighbour = 2;
constexpr uint8_t kMarches = kHasWarriors | kHasForeignNeighbour;

// FindTarget's answer to "is there any target at all", without branches: the
// cells around the map are part of the grid, so reading them is safe.
bool HasForeignNeighbour(const World& world, int32_t i, int32_t j) {
  const Gostvo& home = world.Gos[i][j];
  auto differs = [&home](const Gostvo& n) { return (n.CapRow != home.CapRow) | (n.CapCol != home.CapCol); };
  return ((i > 1) & differs(world.Gos[i - 1][j])) | ((j > 1) & differs(world.Gos[i][j - 1])) |
         ((j < world.M) & differs(world.Gos[i][j + 1])) | ((i < world.N) & differs(world.Gos[i + 1][j]));
}

void EarnIncome(const World& world, CityTurn* turns, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& city = world.Gos[i][j];
      CityTurn& turn = turns[CellIndex(i, j)];
      turn.Earned = ComputeIncome(world, i, j);
      turn.Capital = CellIndex(city.CapRow, city.CapCol);
      turn.CanMarch = static_cast<uint8_t>((city.Warriors > 0 ? kHasWarriors : 0) |
                                           (HasForeignNeighbour(world, i, j) ? kHasForeignNeighbour : 0));
    }
  }
}

// The one part that keeps the order: the draws and the running tribute sums.
void DrawAndSumTribute(const World& world, Rng& rng, EconomyScratch& scratch) {
  CityTurn* turns = scratch.turns.data();
  uint32_t* gold = scratch.tributeGold.data();
  uint32_t* food = scratch.tributeFood.data();
  for (int32_t i = 1; i <= world.N; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      CityTurn& turn = turns[k];
      gold[turn.Capital] += turn.Earned.TributeGold;
      food[turn.Capital] += turn.Earned.TributeFood;
      turn.TributeBeforeGold = gold[k];
      turn.TributeBeforeFood = food[k];
      turn.Action = static_cast<uint8_t>(rng.Random(3));
      if (turn.Action == 2 && (turn.CanMarch & kHasWarriors) != 0) {
        turn.Direction = static_cast<uint8_t>(rng.Random(4));
        if ((turn.CanMarch & kHasForeignNeighbour) != 0) turn.Lost = static_cast<uint8_t>(rng.Random(6));
      }
    }
  }
}

void TakeActions(World& world, const EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      const CityTurn& turn = scratch.turns[k];
      Gostvo& city = world.Gos[i][j];
      // As the city stands when its turn comes in row-major order.
      city.Food = WrapAdd(city.Food, turn.TributeBeforeFood + turn.Earned.OwnFood);
      city.Gold = WrapAdd(city.Gold, turn.TributeBeforeGold + turn.Earned.OwnGold);
      uint32_t action = turn.Action;
      if (action == 1 && !BuildFortress(world, i, j)) action = 0;
      if (action == 0) RecruitWarriors(world, i, j);
      if (action == 2 && turn.CanMarch == kMarches) {
        int32_t r = 0, c = 0;
        FindTarget(world, i, j, turn.Direction, turn.Direction, r, c);
        LaunchCampaign(world, i, j, r, c, turn.Lost);
      }
      // The tribute of the cities after it.
      city.Food = WrapAdd(city.Food, scratch.tributeFood[k] - turn.TributeBeforeFood);
      city.Gold = WrapAdd(city.Gold, scratch.tributeGold[k] - turn.TributeBeforeGold);
    }
  }
}

}  // namespace

void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch) {
  constexpr std::size_t kCells = std::size_t{kGridSide} * kGridSide;
  scratch.turns.resize(kCells);
  scratch.tributeGold.assign(kCells, 0);
  scratch.tributeFood.assign(kCells, 0);
  // Blocks of about eight rows: enough of them for the threads to share out evenly.
  const int parts = std::max(1, world.N / 8);
  workers.Run(parts, [&](int part) { EarnIncome(world, scratch.turns.data(), RowsOf(part, parts, world.N)); });
  DrawAndSumTribute(world, rng, scratch);
  workers.Run(parts, [&](int part) { TakeActions(world, scratch, RowsOf(part, parts, world.N)); });
}

}  // namespace virmal
