// The economy pass shared by a thread team against the pass on one thread:
// the same bytes after every pass whatever the number of threads, on worlds
// taken from real runs and on hand-set states whose tribute crosses the map.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/RunTick.h"
#include "support/Fixture.h"
#include "tick/Economy.h"
#include "tick/parallel/SharedEconomy.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

std::string Campaigns(const World& world) {
  std::string out;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Pohod& p = world.Pohody[r][c];
      out += std::to_string(p.Active) + "," + std::to_string(p.TargetRow) + "," + std::to_string(p.TargetCol) + "," +
             std::to_string(p.Troops) + "\n";
    }
  }
  return out;
}

// The world and generator after one pass, in the form the comparisons use.
struct PassResult {
  std::string dump;
  std::string campaigns;
  uint32_t rngState = 0;
};

PassResult Capture(const World& world, const Rng& rng) {
  return {FormatDump(world, rng.State()), Campaigns(world), rng.State()};
}

// Runs `passes` economy passes both ways from the same start, one scratch kept
// across the shared ones as a run keeps it, and compares after every pass.
void ExpectSharedPassesEqualSequential(const World& start, uint32_t rngState, Workers& workers,
                                       EconomyScratch& scratch, int passes) {
  auto sequential = std::make_unique<World>(start);
  auto shared = std::make_unique<World>(start);
  Rng sequentialRng(rngState), sharedRng(rngState);
  for (int pass = 0; pass < passes; ++pass) {
    RunEconomy(*sequential, sequentialRng);
    RunEconomyInParallel(*shared, sharedRng, workers, scratch);
    const PassResult want = Capture(*sequential, sequentialRng);
    const PassResult got = Capture(*shared, sharedRng);
    ASSERT_EQ(got.rngState, want.rngState) << "pass " << pass;
    ASSERT_TRUE(got.dump == want.dump) << "pass " << pass;
    ASSERT_TRUE(got.campaigns == want.campaigns) << "pass " << pass;
  }
}

struct SharedRow {
  const char* label;
  int32_t n, m;
  uint32_t seed;
  int ticks;  // run before the passes are compared
};

class SharedEconomyPass : public ::testing::TestWithParam<std::tuple<SharedRow, int>> {};

TEST_P(SharedEconomyPass, EqualsTheSequentialPass) {
  const auto& [row, threads] = GetParam();
  auto world = std::make_unique<World>();
  world->N = row.n;
  world->M = row.m;
  Rng rng(row.seed);
  GenerateWorld(*world, rng);
  testing::MemoryLog memory;
  for (int k = 0; k < row.ticks; ++k) RunTick(*world, rng, memory, nullptr);
  Workers workers(threads);
  EconomyScratch scratch;
  ExpectSharedPassesEqualSequential(*world, rng.State(), workers, scratch, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SharedEconomyPass,
    ::testing::Combine(
        ::testing::Values(SharedRow{"Fresh1x1", 1, 1, 3, 0}, SharedRow{"Fresh1x50", 1, 50, 10, 0},
                          SharedRow{"Tick40Of1x50", 1, 50, 10, 40}, SharedRow{"Fresh200x1", 200, 1, 8, 0},
                          SharedRow{"Tick30Of200x1", 200, 1, 8, 30}, SharedRow{"Fresh7x13", 7, 13, 5, 0},
                          SharedRow{"Tick60Of7x13", 7, 13, 5, 60}, SharedRow{"Fresh20x30", 20, 30, 777, 0},
                          SharedRow{"Tick25Of20x30", 20, 30, 777, 25}, SharedRow{"Fresh60x60", 60, 60, 4, 0},
                          SharedRow{"Tick20Of60x60", 60, 60, 4, 20}, SharedRow{"Tick45Of60x60", 60, 60, 91, 45}),
        ::testing::Values(1, 2, 3, 8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "With" + std::to_string(std::get<1>(info.param)) + "Threads";
    });

// Hand-set states whose tribute is paid across the whole map, so that the
// order of the payments against each city's own turn decides what it can do.
struct TributeRow {
  const char* label;
  std::unique_ptr<World> (*make)();
};

void PrintTo(const TributeRow& row, std::ostream* os) { *os << row.label; }

// Enough gold and food, staggered, that a turn's outcome depends on the
// tribute in hand: some cities build, some recruit, some march.
void Stagger(World& world) {
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      Gostvo& g = world.Gos[r][c];
      const int32_t k = r * 31 + c * 17;
      g.Gold = k % 250;
      g.Food = k % 400;
      g.GoldRate = 5 + k % 60;
      g.FoodRate = 10 + k % 90;
      g.Warriors = k % 3 == 0 ? 0 : 2 + k % 40;
      g.Fortress = k % 4;
      g.TaxRate = 10 + k % 50;
    }
  }
}

void PointAt(World& world, int32_t r, int32_t c, int32_t capRow, int32_t capCol) {
  Gostvo& g = world.Gos[r][c];
  g.IsCapital = false;
  g.CapRow = capRow;
  g.CapCol = capCol;
}

// 40 x 3: (20, 2) is no capital yet points at itself, and columns 2 and 3 pay
// it from above and below; column 3 of the lower half pays (30, 3) instead,
// which points on at (20, 2). Column 1 stays one-city states to march on.
std::unique_ptr<World> OwnRootWorld() {
  auto world = testing::MakeWorld(40, 3);
  Stagger(*world);
  for (int32_t r = 1; r <= 40; ++r) {
    PointAt(*world, r, 2, 20, 2);
    PointAt(*world, r, 3, r > 30 ? 30 : 20, r > 30 ? 3 : 2);
  }
  PointAt(*world, 30, 3, 20, 2);
  world->Gos[20][2].Size = 5;
  world->Gos[20][2].TaxRate = 40;
  world->Gos[20][2].Gold = 120;
  world->Gos[20][2].Food = 180;
  return world;
}

// The 3 x 3 form: the root in the middle, tributaries on either side of it
// in row-major order, and one-city states around. On a square map the
// tribute is negative (1 - S * M / N < 0), so the root starts rich enough to
// recruit with or without it.
std::unique_ptr<World> SmallOwnRootWorld() {
  auto world = testing::MakeWorld(3, 3);
  Stagger(*world);
  PointAt(*world, 2, 2, 2, 2);
  for (const auto& [r, c] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{2, 3}, std::pair{3, 2}}) {
    PointAt(*world, r, c, 2, 2);
  }
  Gostvo& root = world->Gos[2][2];
  root.Size = 2;
  root.TaxRate = 70;
  root.Gold = 2000;
  root.Food = 3000;
  return world;
}

// One capital in the middle of a 40 x 2 map holding nearly INT32_MAX gold and
// food; the other 79 cities pay it about 95 million each, so its stocks wrap
// past INT32_MAX and on round 2^32 before and after its turn.
std::unique_ptr<World> WrappingTributeWorld() {
  auto world = testing::MakeWorld(40, 2);
  Stagger(*world);
  for (int32_t r = 1; r <= 40; ++r) {
    for (int32_t c = 1; c <= 2; ++c) {
      if (r == 20 && c == 1) continue;
      PointAt(*world, r, c, 20, 1);
      world->Gos[r][c].GoldRate = 100000000 + r * 7919;
      world->Gos[r][c].FoodRate = 99000000 + c * 104729;
    }
  }
  Gostvo& capital = world->Gos[20][1];
  capital.TaxRate = 100;
  capital.Size = 1;
  capital.Gold = INT32_MAX - 1000;
  capital.Food = INT32_MAX - 500;
  capital.Warriors = 10;
  // A second state on the last row, so the capital's state has someone to march on.
  for (int32_t c = 1; c <= 2; ++c) {
    Gostvo& g = world->Gos[40][c];
    g.IsCapital = c == 1;
    g.CapRow = 40;
    g.CapCol = 1;
  }
  return world;
}

// The same, the capital a non-capital pointing at itself on the first cell,
// so that every payment comes after its turn, and with 1 x 60 as one row.
std::unique_ptr<World> WrappingOwnRootRowWorld() {
  auto world = testing::MakeWorld(1, 60);
  Stagger(*world);
  for (int32_t c = 1; c <= 50; ++c) {
    PointAt(*world, 1, c, 1, 1);
    world->Gos[1][c].GoldRate = INT32_MAX - c;
    world->Gos[1][c].FoodRate = INT32_MAX / 2 + c;
  }
  world->Gos[1][1].TaxRate = 90;
  world->Gos[1][1].Gold = INT32_MAX;
  world->Gos[1][1].Food = INT32_MIN + 3;
  return world;
}

class TributeOrder : public ::testing::TestWithParam<std::tuple<TributeRow, int>> {};

TEST_P(TributeOrder, SharedPassEqualsTheSequentialOne) {
  const auto& [row, threads] = GetParam();
  const std::unique_ptr<World> world = row.make();
  Workers workers(threads);
  EconomyScratch scratch;  // one for all the runs, as a run keeps one
  // Many generator states, so that every city meets every action.
  for (uint32_t seed = 0; seed < 48; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSharedPassesEqualSequential(*world, seed * 2654435761u, workers, scratch, 2);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TributeOrder, HandSetWorldsReachEveryAction) {
  // The comparison above only means something when the hand-set worlds build,
  // recruit and march; count what one pass over each does.
  for (auto make : {OwnRootWorld, SmallOwnRootWorld, WrappingTributeWorld}) {
    int built = 0, marched = 0, recruited = 0;
    const std::unique_ptr<World> before = make();
    for (uint32_t seed = 0; seed < 16; ++seed) {
      auto after = std::make_unique<World>(*before);
      Rng rng(seed * 2654435761u);
      RunEconomy(*after, rng);
      for (int32_t r = 1; r <= after->N; ++r) {
        for (int32_t c = 1; c <= after->M; ++c) {
          built += after->Gos[r][c].Fortress != before->Gos[r][c].Fortress;
          marched += after->Pohody[r][c].Active != 0;
          recruited += after->Gos[r][c].Warriors > before->Gos[r][c].Warriors;
        }
      }
    }
    EXPECT_GT(built, 0);
    EXPECT_GT(marched, 0);
    EXPECT_GT(recruited, 0);
  }
}

// Passes that pay the tribute at the wrong moment: all of it before the first
// turn, or all of it after the last.
void TributeFirst(World& world, Rng& rng) {
  for (int32_t i = 1; i <= world.N; ++i)
    for (int32_t j = 1; j <= world.M; ++j) CollectIncome(world, i, j);
  for (int32_t i = 1; i <= world.N; ++i)
    for (int32_t j = 1; j <= world.M; ++j) ChooseCityAction(world, rng, i, j);
}

void TributeLast(World& world, Rng& rng) {
  std::vector<std::pair<Gostvo*, Income>> owed;
  for (int32_t i = 1; i <= world.N; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Income income = ComputeIncome(world, i, j);
      Gostvo& city = world.Gos[i][j];
      if (!city.IsCapital) owed.emplace_back(&world.CapitalOf(city), income);
      city.Food = WrapAdd(city.Food, income.OwnFood);
      city.Gold = WrapAdd(city.Gold, income.OwnGold);
      ChooseCityAction(world, rng, i, j);
    }
  }
  for (auto& [capital, income] : owed) {
    capital->Gold = WrapAdd(capital->Gold, income.TributeGold);
    capital->Food = WrapAdd(capital->Food, income.TributeFood);
  }
}

TEST(TributeOrder, HandSetWorldsTellWhenTheTributeIsPaid) {
  // Else a shared pass that paid at the wrong moment would pass the table above.
  for (auto make : {OwnRootWorld, SmallOwnRootWorld, WrappingTributeWorld, WrappingOwnRootRowWorld}) {
    const std::unique_ptr<World> start = make();
    for (auto wrong : {TributeFirst, TributeLast}) {
      bool told = false;
      for (uint32_t seed = 0; seed < 16 && !told; ++seed) {
        auto right = std::make_unique<World>(*start);
        auto other = std::make_unique<World>(*start);
        Rng rightRng(seed * 2654435761u), otherRng(seed * 2654435761u);
        RunEconomy(*right, rightRng);
        wrong(*other, otherRng);
        told = FormatDump(*right, rightRng.State()) != FormatDump(*other, otherRng.State());
      }
      EXPECT_TRUE(told) << "world " << start->N << " x " << start->M;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, TributeOrder,
    ::testing::Combine(::testing::Values(TributeRow{"OwnRoot40x3", OwnRootWorld},
                                         TributeRow{"OwnRoot3x3", SmallOwnRootWorld},
                                         TributeRow{"WrapsPastInt32Max40x2", WrappingTributeWorld},
                                         TributeRow{"WrapsAtAnOwnRoot1x60", WrappingOwnRootRowWorld}),
                       ::testing::Values(1, 2, 3, 8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "With" + std::to_string(std::get<1>(info.param)) + "Threads";
    });

TEST(TributeOrder, WrappingWorldReallyWraps) {
  // The capital's gold goes past INT32_MAX in the pass: its tribute alone is
  // more than 2^32, so the check is on the sum, not on the stored field.
  const std::unique_ptr<World> world = WrappingTributeWorld();
  uint64_t tribute = 0;
  for (int32_t r = 1; r <= world->N; ++r) {
    for (int32_t c = 1; c <= world->M; ++c) {
      const Gostvo& g = world->Gos[r][c];
      if (g.CapRow == 20 && !g.IsCapital) tribute += ComputeIncome(*world, r, c).TributeGold;
    }
  }
  EXPECT_GT(tribute, uint64_t{1} << 32);
}

TEST(TributeOrder, AThreadThatFailsIsThePassesErrorAndLeavesTheNextPassesWhole) {
  const std::unique_ptr<World> world = OwnRootWorld();
  Workers workers(3);
  if (workers.Count() < 3) GTEST_SKIP() << "too few cores for a failing thread beside a working one";
  EconomyScratch scratch;
  // The other threads wait on its blocks' steps, which the caller takes on.
  scratch.beforeSteps = [](int thread) {
    if (thread == 0) throw std::runtime_error("a thread of the team fails");
  };
  {
    auto failing = std::make_unique<World>(*world);
    Rng rng(5);
    EXPECT_THROW(RunEconomyInParallel(*failing, rng, workers, scratch), std::runtime_error);
  }
  scratch.beforeSteps = nullptr;
  ExpectSharedPassesEqualSequential(*world, 5, workers, scratch, 3);
}

}  // namespace
}  // namespace virmal
