// Checkpoints: any tick reached, rebuilt from the nearest moment kept, is the
// tick the straight run reached; the memory budget holds at every tick.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "driver/CheckpointRun.h"
#include "driver/PackMoment.h"
#include "world/GenerateWorld.h"

namespace virmal::testing {
namespace {

// With ticks at UINT64_MAX the end of the game is the only stop. A spacing of 0 is taken as 1 when
// the test decides whether the spacing grew.
struct KeptRun {
  const char* label;
  int32_t n, m;
  uint32_t seed;
  uint64_t before;  // ticks run before the first moment, as a loaded world's
  uint64_t ticks;   // at most, after it
  std::size_t budget;
  uint64_t spacing;
  bool thins;  // the budget makes the spacing grow
};
void PrintTo(const KeptRun& p, std::ostream* os) { *os << p.label; }

class RebuiltTick : public ::testing::TestWithParam<KeptRun> {};

TEST_P(RebuiltTick, IsTheStraightRunsTickWithinTheBudget) {
  const KeptRun& p = GetParam();
  Rng rng(p.seed);
  auto world = GeneratedWorld(p.n, p.m, rng, 4);
  MemoryLog before;
  // These ticks go to a log of their own and are not offered to checkpoints. RunStraight starts a
  // fresh log, so its offsets count from 0 and its entry 0 is tick p.before.
  for (uint64_t t = 0; t < p.before; ++t) RunTick(*world, rng, before, nullptr);
  Checkpoints checkpoints(p.budget, p.spacing);
  std::string logText;
  const std::vector<StraightTick> straight = RunStraight(*world, rng, checkpoints, p.ticks, nullptr, logText);
  const uint64_t first = p.before, last = world->TicksDone;
  ASSERT_EQ(checkpoints.First(), first);
  EXPECT_LE(checkpoints.PeakBytes(), p.budget);
  EXPECT_EQ(checkpoints.Spacing() > std::max<uint64_t>(p.spacing, 1), p.thins) << "spacing " << checkpoints.Spacing();
  // The final spacing is used because thinning may have widened it. From tick 0 with a spacing of
  // 5 this tries 4, 5 and 6 besides both ends and 12 random ticks.
  for (uint64_t tick : TicksToRebuild(first, last, checkpoints.Spacing(), 12, p.seed)) {
    ExpectRebuilt(checkpoints, straight, logText, first, tick, nullptr);
  }
}

constexpr std::size_t kMiB = std::size_t{1} << 20;
INSTANTIATE_TEST_SUITE_P(
    Runs, RebuiltTick,
    ::testing::Values(KeptRun{"SixByEightToTheEnd", 6, 8, 3, 0, UINT64_MAX, kMiB, 5, false},
                      KeptRun{"TwentyByThirtyToTheEndThinned", 20, 30, 1, 0, UINT64_MAX, 256 << 10, 4, true},
                      KeptRun{"ThirtyByFortyLoadedAtTick100", 30, 40, 2, 100, UINT64_MAX, 64 * kMiB, 0, false},
                      KeptRun{"TwoHundredSquareThinned", 200, 200, 1, 0, 150, 3 * kMiB, 0, true}),
    [](const ::testing::TestParamInfo<KeptRun>& info) { return std::string(info.param.label); });

TEST(Checkpoints, BeforeTheFirstMomentNothingIsRebuiltOrChanged) {
  Rng rng(9);
  auto world = GeneratedWorld(10, 10, rng, 4);
  MemoryLog log;
  for (int t = 0; t < 20; ++t) RunTick(*world, rng, log, nullptr);
  Checkpoints checkpoints;
  EXPECT_FALSE(RebuildTick(checkpoints, 20, *world, rng, log, nullptr, nullptr)) << "none kept";
  ASSERT_TRUE(checkpoints.Offer(*world, rng.State(), nullptr));
  const std::string dump = FormatDump(*world, rng.State());
  // The live world is itself the destination, so a refused rebuild must leave it as it was, which
  // the dump taken just before checks. Tick 19 precedes the only moment kept, tick 20.
  EXPECT_FALSE(RebuildTick(checkpoints, 19, *world, rng, log, nullptr, nullptr));
  EXPECT_EQ(FormatDump(*world, rng.State()), dump);
  EXPECT_FALSE(checkpoints.Offer(*world, rng.State(), nullptr)) << "a tick already kept";
}

TEST(Checkpoints, AMomentBeyondTheBudgetIsNotKept) {
  Rng rng(9);
  auto world = GeneratedWorld(10, 10, rng, 4);
  Checkpoints none(16);
  EXPECT_FALSE(none.Offer(*world, rng.State(), nullptr));
  EXPECT_EQ(none.Bytes(), 0u);
  EXPECT_TRUE(none.Empty());
  // Room for one: the first stays, and every later one waits in vain.
  Checkpoints one(1, 1);
  ASSERT_FALSE(one.Offer(*world, rng.State(), nullptr));
  // A store without a practical limit measures what one moment takes. One and a half times that
  // holds the first but not a second of like size: 1000 bytes would give 1500, and two need about
  // 2000.
  Checkpoints probe(SIZE_MAX, 1);
  ASSERT_TRUE(probe.Offer(*world, rng.State(), nullptr));
  Checkpoints single(probe.Bytes() + probe.Bytes() / 2, 1);
  MemoryLog log;
  for (int t = 0; t < 10; ++t) {
    single.Offer(*world, rng.State(), nullptr);
    ASSERT_LE(single.Bytes(), single.Budget());
    RunTick(*world, rng, log, nullptr);
  }
  EXPECT_EQ(single.Count(), 1u);
  EXPECT_EQ(single.First(), 0u);
}

// Every number of a city and of its campaign, for setting and comparing them all.
std::vector<int32_t*> Numbers(World& world, int32_t r, int32_t c) {
  Gostvo& g = world.Gos[r][c];
  Pohod& p = world.Pohody[r][c];
  // A number added to either record must be listed here too, or the test below neither sets nor
  // compares it. The pointers reach into the world, so it must outlive them.
  return {&g.CapCol,  &g.CapRow, &g.Fortress, &g.Warriors, &g.Gold,     &g.Food,      &g.GoldRate,
          &g.FoodRate, &g.ColorR, &g.ColorG,   &g.ColorB,   &g.TaxRate,  &g.Size,      &p.Active,
          &p.TargetRow, &p.TargetCol, &p.Troops};
}

TEST(PackMoment, EveryFieldOfTheMapAndItsRingComesBack) {
  // Every field set to a value of its own, the ring's too, so that a field
  // left out or put in another's place shows.
  auto world = MakeWorld(3, 4);
  // Rows 0 to 4 and columns 0 to 5 take in the ring: 30 cells of 17 numbers get the values 1 to
  // 510, none twice.
  int32_t value = 1;
  for (int32_t r = 0; r <= 4; ++r) {
    for (int32_t c = 0; c <= 5; ++c) {
      world->Gos[r][c].Name = StateName::From("n" + std::to_string(value % 97));
      world->Gos[r][c].IsCapital = value % 2;
      for (int32_t* field : Numbers(*world, r, c)) *field = value++;
    }
  }
  // Planes of one, two and four bytes a value, and a value below 0.
  for (int32_t r = 0; r <= 4; ++r) {
    // ColorR now runs from 0 to 29 and fits one byte; other fields pass 255 and need two, and the
    // gold of 2^30 needs four.
    for (int32_t c = 0; c <= 5; ++c) world->Gos[r][c].ColorR = (r * 6 + c) % 256;
  }
  world->Gos[2][2].Warriors = -5;
  world->Gos[3][1].Gold = 1 << 30;
  world->BiggestName = StateName::From("big");
  world->PrevBiggestName = StateName::From("prev");
  world->RevoltFlag = 7;
  // Above 2^32, so a count cut to 32 bits would not come back.
  world->TicksDone = 123456789012ull;
  // Old content must be replaced, not kept in front. PackMoment is told that 6 bytes of memory
  // will follow, and the caller appends them itself.
  std::string bytes = "what was there";
  PackMoment(*world, 42u, 6, bytes);
  bytes += "memory";
  auto back = MakeWorld(9, 9);  // whatever was there goes
  uint32_t state = 0;
  std::string_view memory;
  ASSERT_TRUE(UnpackMoment(bytes, *back, state, memory));
  EXPECT_EQ(state, 42u);
  EXPECT_EQ(memory, "memory");
  EXPECT_EQ(back->N, 3);
  EXPECT_EQ(back->M, 4);
  EXPECT_EQ(back->CellW, world->CellW);
  EXPECT_EQ(back->CellH, world->CellH);
  EXPECT_TRUE(back->BiggestName == world->BiggestName && back->PrevBiggestName == world->PrevBiggestName);
  EXPECT_EQ(back->RevoltFlag, 7);
  EXPECT_EQ(back->TicksDone, world->TicksDone);
  for (int32_t r = 0; r <= 4; ++r) {
    for (int32_t c = 0; c <= 5; ++c) {
      EXPECT_TRUE(back->Gos[r][c].Name == world->Gos[r][c].Name) << r << "," << c;
      EXPECT_EQ(back->Gos[r][c].IsCapital, world->Gos[r][c].IsCapital) << r << "," << c;
      const std::vector<int32_t*> got = Numbers(*back, r, c), want = Numbers(*world, r, c);
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(*got[k], *want[k]) << r << "," << c << " field " << k;
    }
  }
  // These cells lay inside the 9 x 9 world but outside the new ring, which ends at row 4 and
  // column 5, so their old contents must be gone.
  EXPECT_TRUE(IsBlank(back->Gos[5][6]) && IsBlank(back->Gos[9][9]) && IsBlank(back->Pohody[5][1]));
  std::string without;
  PackMoment(*world, 42u, 0, without);
  ASSERT_TRUE(UnpackMoment(without, *back, state, memory));
  EXPECT_EQ(memory, "");
  // Cut short anywhere: refused.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
    // The longest piece lacks just the last byte, leaving 5 of the 6 memory bytes announced.
    EXPECT_FALSE(UnpackMoment(std::string_view(bytes).substr(0, cut), *back, state, memory)) << cut;
  }
}

}  // namespace
}  // namespace virmal::testing
