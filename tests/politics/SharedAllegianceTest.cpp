// The shared allegiance pass against the ordered one, on hand-set chains: the
// threads may only find roots from the chains as they stand when no chain
// founds a GHOST state; any chain of the hop limit sends the pass to the
// ordered walk, whose shortening then decides which cities climb how far.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "politics/Politics.h"
#include "support/Fixture.h"
#include "world/Dump.h"

namespace virmal {
namespace {

using testing::MakeWorld;

// Points (r, c) at (tr, tc); the city stops being a capital.
void Point(World& world, int32_t r, int32_t c, int32_t tr, int32_t tc) {
  Gostvo& city = world.Gos[r][c];
  city.CapRow = tr;
  city.CapCol = tc;
  city.IsCapital = false;
}

// A chain along row 1 of `links` cities, each pointing at the next one
// eastwards, ending at a root; sizes zeroed as the combat pass leaves them.
std::unique_ptr<World> Chain(int32_t rows, int32_t cols, int32_t links) {
  auto world = MakeWorld(rows, cols);
  for (int32_t c = 1; c <= links; ++c) Point(*world, 1, c, 1, c + 1);
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= cols; ++c) world->Gos[r][c].Size = 0;
  }
  return world;
}

struct ChainRow {
  const char* label;
  std::function<std::unique_ptr<World>()> make;
  bool ghost;  // the ordered pass founds a GHOST state (its shortening may avoid one)
};

void PrintTo(const ChainRow& row, std::ostream* os) { *os << row.label; }

class SharedAllegiance : public ::testing::TestWithParam<ChainRow> {};

TEST_P(SharedAllegiance, EqualsTheOrderedPass) {
  const ChainRow& row = GetParam();
  for (int threads : {1, 2, 4}) {
    auto ordered = row.make();
    auto shared = row.make();
    ResolveAllegiances(*ordered);
    Workers workers(threads);
    AllegianceScratch scratch;
    ResolveAllegiancesInParallel(*shared, workers, scratch);
    EXPECT_TRUE(FormatDump(*shared, 0) == FormatDump(*ordered, 0)) << threads << " threads";
    bool ghost = false;
    for (int32_t r = 1; r <= ordered->N; ++r) {
      for (int32_t c = 1; c <= ordered->M; ++c) ghost |= ordered->Gos[r][c].Name == StateName::From("GHOST");
    }
    EXPECT_EQ(ghost, row.ghost) << "the row does not test what it says";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, SharedAllegiance,
    ::testing::Values(
        ChainRow{"EveryCityItsOwnState", [] { return Chain(9, 9, 0); }, false},
        // 20 links: the first city climbs 19 hops, one short of the limit.
        ChainRow{"TwentyLinksOneHopShortOfTheLimit", [] { return Chain(17, 30, 20); }, false},
        // 21 links: the first city reaches the limit before the root.
        ChainRow{"TwentyOneLinksFoundAGhost", [] { return Chain(17, 30, 21); }, true},
        // Two capitals taken from each other: the ordered walk settles it in one hop.
        ChainRow{"TwoCycleSettlesWithoutAGhost",
                 [] {
                   auto world = Chain(16, 8, 0);
                   Point(*world, 1, 1, 2, 1);
                   Point(*world, 2, 1, 1, 1);
                   return world;
                 },
                 false},
        ChainRow{"CityLeadingIntoACycleFoundsAGhost",
                 [] {
                   auto world = Chain(16, 8, 0);
                   Point(*world, 9, 1, 9, 2);
                   Point(*world, 9, 2, 9, 3);
                   Point(*world, 9, 3, 9, 2);
                   Point(*world, 9, 4, 9, 3);
                   return world;
                 },
                 true},
        // Cities of a fallen capital in every row block climb to the conqueror.
        ChainRow{"FallenCapitalsInEveryBlock",
                 [] {
                   auto world = Chain(40, 5, 0);
                   for (int32_t r = 1; r <= 40; ++r) {
                     Point(*world, r, 2, r, 1);            // a city of the capital (r, 1)
                     if (r > 1) Point(*world, r, 1, r - 1, 1);  // which fell to the row above
                   }
                   // The chain from row 40 is 40 links long, but the ordered walk
                   // has shortened every chain above it by then.
                   return world;
                 },
                 false},
        ChainRow{"ShortChainsPointingBackwards",
                 [] {
                   auto world = Chain(20, 6, 0);
                   for (int32_t r = 2; r <= 20; ++r) Point(*world, r, 6, r - 1, 1);
                   for (int32_t r = 2; r <= 20; ++r) Point(*world, r, 5, r, 6);
                   return world;
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
