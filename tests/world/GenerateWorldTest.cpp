// World generation: every map city a one-city state, 12 draws per city in a
// fixed order, nothing outside the map touched.
#include <gtest/gtest.h>

#include <memory>

#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::IsBlank;

// Sets only the size, which GenerateWorld takes from the world; the cities stay as World's
// constructor leaves them.
std::unique_ptr<World> Blank(int32_t n, int32_t m) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  return world;
}

TEST(RandomName, FourDrawsOfNinetyFromCode166) {
  // The probe starts from the same seed and replays the draws one by one, giving the expected
  // values without a table of constants.
  Rng rng(99), probe(99);
  const StateName name = RandomName(rng);
  ASSERT_EQ(name.size, 4);
  // Random(90) gives 0 to 89, so codes run from 166 to 255. Without the cast a signed char would
  // read 166 as -90.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<unsigned char>(name.bytes[k]), 166 + probe.Random(90)) << k;
  // Equal states show that no draw was made beyond the four.
  EXPECT_EQ(rng.State(), probe.State());
}

// The order of these checks is the test itself: each one takes the next draw from the probe, so
// moving, adding or dropping a line shifts every value after it. Four draws for the name and eight
// for the other fields make 12.
TEST(GenerateWorld, FirstCityTakesTheDrawsInFieldOrder) {
  auto world = Blank(1, 2);
  Rng rng(4242), probe(4242);
  GenerateWorld(*world, rng);
  const Gostvo& g = world->Gos[1][1];
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<unsigned char>(g.Name.bytes[k]), 166 + probe.Random(90));
  EXPECT_EQ(g.Gold, static_cast<int32_t>(probe.Random(300)));
  EXPECT_EQ(g.Food, static_cast<int32_t>(probe.Random(300)));
  // Rates are drawn as 0 to 99 and raised by one, so a rate is never 0.
  EXPECT_EQ(g.GoldRate, static_cast<int32_t>(probe.Random(100)) + 1);
  EXPECT_EQ(g.FoodRate, static_cast<int32_t>(probe.Random(100)) + 1);
  EXPECT_EQ(g.ColorR, static_cast<int32_t>(probe.Random(256)));
  EXPECT_EQ(g.ColorG, static_cast<int32_t>(probe.Random(256)));
  EXPECT_EQ(g.ColorB, static_cast<int32_t>(probe.Random(256)));
  // The bound is 101 because a tax of 100 is allowed.
  EXPECT_EQ(g.TaxRate, static_cast<int32_t>(probe.Random(101)));
  // The second city starts right after: its name is the 13th draw onwards.
  EXPECT_EQ(static_cast<unsigned char>(world->Gos[1][2].Name.bytes[0]), 166 + probe.Random(90));
}

struct SizeRow {
  const char* label;
  int32_t n, m;
  uint32_t seed;
};

// Rows print by their label in test listings.
void PrintTo(const SizeRow& row, std::ostream* os) { *os << row.label; }

class GenerateWorldSizes : public ::testing::TestWithParam<SizeRow> {};

TEST_P(GenerateWorldSizes, TwelveDrawsPerCity) {
  const SizeRow& row = GetParam();
  auto world = Blank(row.n, row.m);
  Rng rng(row.seed), probe(row.seed);
  GenerateWorld(*world, rng);
  // Only the number of calls matters here, so the bound is 1 and the results are dropped. This
  // relies on Random moving the state by the same step whatever its bound. The 200 by 200 map
  // takes 480,000 draws.
  for (int64_t k = 0; k < 12 * static_cast<int64_t>(row.n) * row.m; ++k) probe.Random(1);
  EXPECT_EQ(rng.State(), probe.State());
}

TEST_P(GenerateWorldSizes, EveryCityIsAFreshOneCityStateWithinRange) {
  const SizeRow& row = GetParam();
  auto world = Blank(row.n, row.m);
  Rng rng(row.seed);
  GenerateWorld(*world, rng);
  for (int32_t r = 1; r <= row.n; ++r) {
    for (int32_t c = 1; c <= row.m; ++c) {
      const Gostvo& g = world->Gos[r][c];
      // Adds the city to any failure message. The checks are ASSERTs, so the first bad city ends
      // the test and does not bring thousands of failures after it.
      SCOPED_TRACE(::testing::Message() << "city " << r << "," << c);
      ASSERT_EQ(g.Name.size, 4);
      for (int k = 0; k < 4; ++k) {
        const auto b = static_cast<unsigned char>(g.Name.bytes[k]);
        ASSERT_GE(b, 166);
        ASSERT_LE(b, 255);
      }
      // A fresh state is its own capital: the capital's row and column are the city's own, and its
      // size is 1.
      ASSERT_TRUE(g.IsCapital);
      ASSERT_EQ(g.CapRow, r);
      ASSERT_EQ(g.CapCol, c);
      ASSERT_EQ(g.Fortress, 0);
      ASSERT_EQ(g.Warriors, 0);
      ASSERT_EQ(g.Size, 1);
      ASSERT_GE(g.Gold, 0);
      ASSERT_LE(g.Gold, 299);
      ASSERT_GE(g.Food, 0);
      ASSERT_LE(g.Food, 299);
      ASSERT_GE(g.GoldRate, 1);
      ASSERT_LE(g.GoldRate, 100);
      ASSERT_GE(g.FoodRate, 1);
      ASSERT_LE(g.FoodRate, 100);
      for (int32_t part : {g.ColorR, g.ColorG, g.ColorB}) {
        ASSERT_GE(part, 0);
        ASSERT_LE(part, 255);
      }
      ASSERT_GE(g.TaxRate, 0);
      ASSERT_LE(g.TaxRate, 100);
    }
  }
}

TEST_P(GenerateWorldSizes, SameSeedSameWorld) {
  const SizeRow& row = GetParam();
  auto a = Blank(row.n, row.m);
  auto b = Blank(row.n, row.m);
  Rng ra(row.seed), rb(row.seed);
  GenerateWorld(*a, ra);
  GenerateWorld(*b, rb);
  // The final generator states go into the texts, so one comparison covers both the worlds and the
  // draws used.
  EXPECT_EQ(FormatDump(*a, ra.State()), FormatDump(*b, rb.State()));
}

TEST_P(GenerateWorldSizes, LeavesTheBorderAndTheCampaignsBlank) {
  const SizeRow& row = GetParam();
  auto world = Blank(row.n, row.m);
  Rng rng(row.seed);
  GenerateWorld(*world, rng);
  // Walks the whole array from index 0, not just the map. For 7 by 13, row 0, column 0, row 8 and
  // column 14 must all still be blank.
  for (int32_t r = 0; r < kGridSide; ++r) {
    for (int32_t c = 0; c < kGridSide; ++c) {
      const bool onMap = r >= 1 && r <= row.n && c >= 1 && c <= row.m;
      if (!onMap) {
        ASSERT_TRUE(IsBlank(world->Gos[r][c])) << r << "," << c;
      }
      // Campaigns must be blank on the map as well, so this check stands outside the condition.
      ASSERT_TRUE(IsBlank(world->Pohody[r][c])) << r << "," << c;
    }
  }
}

// The seeds include both ends of the 32-bit range, 0 and 4294967295.
INSTANTIATE_TEST_SUITE_P(Maps, GenerateWorldSizes,
                         ::testing::Values(SizeRow{"1x1", 1, 1, 0}, SizeRow{"1x200", 1, 200, 5},
                                           SizeRow{"200x1", 200, 1, 77}, SizeRow{"7x13", 7, 13, 4294967295u},
                                           SizeRow{"200x200", 200, 200, 123456789}),
                         [](const auto& info) {
                           // 7x13 becomes Map7_13; labels must stay unique, as they are all that
                           // tells the tests apart.
                           std::string name = info.param.label;
                           for (char& ch : name)
                             if (ch == 'x') ch = '_';
                           return "Map" + name;
                         });

TEST(GenerateWorld, DifferentSeedsGiveDifferentWorlds) {
  auto a = Blank(3, 3);
  auto b = Blank(3, 3);
  Rng ra(1), rb(2);
  GenerateWorld(*a, ra);
  GenerateWorld(*b, rb);
  // Both texts get state 0, so the difference has to come from the cities and not from the
  // generators.
  EXPECT_NE(FormatDump(*a, 0), FormatDump(*b, 0));
}

}  // namespace
}  // namespace virmal
