// The plan: its flags, its TOML form, the enumeration of its runs and shards.
#include <gtest/gtest.h>

#include "sweep/Plan.h"
#include "sweep/Shard.h"

namespace virmal::sweep {
namespace {

// Feeds lists of seeds and maps, TOML texts and shard names to their parsers and checks either the
// plan they give or the reason for the refusal. Tables of cases drive the parsers: a null pointer
// in a case chooses whether reading or refusing is expected. Accepted lists are written out again
// and compared, which also fixes their canonical spelling. Further tests check how run ids follow
// from maps and seeds, and how shards divide those ids. TwoMaps supplies the valid plan they start
// from.
struct ListCase {
  const char* name;
  const char* text;
  const char* canonical;  // nullptr: refused
  const char* problem;    // a piece of the message when refused
};

class SeedLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(SeedLists, ParseOrRefuseWithAReason) {
  const ListCase& c = GetParam();
  Plan plan;
  plan.maps = {{1, 1}};
  std::string error;
  const bool ok = ParseSeeds(c.text, plan.seeds, error);
  // A canonical text means the list must be accepted; problem is then unused and left empty.
  if (c.canonical) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(SeedsText(plan), c.canonical);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

// Neighbouring pieces join, so 1,2,3 becomes 1-3, but pieces are not sorted: 9,1-3 stays as given,
// because the order of the seeds sets the run ids. 4294967295 is the largest 32-bit seed and one
// more is refused. For overlapping ranges the message names the first repeated seed, 8 for
// 1-10,8-20.
INSTANTIATE_TEST_SUITE_P(
    Plan, SeedLists,
    ::testing::Values(ListCase{"Single", "4711", "4711", ""}, ListCase{"Range", "1-1000", "1-1000", ""},
                      ListCase{"RangeAndSingle", "1-1000,4711", "1-1000,4711", ""},
                      ListCase{"AdjoiningJoined", "1,2,3,7-9,10", "1-3,7-10", ""},
                      ListCase{"OrderKept", "9,1-3", "9,1-3", ""},
                      ListCase{"Extremes", "0,4294967295", "0,4294967295", ""},
                      ListCase{"OneSeedRange", "5-5", "5", ""},
                      ListCase{"EmptyRange", "5-3", nullptr, "empty"},
                      ListCase{"EmptyText", "", nullptr, "is not a seed"},
                      ListCase{"EmptyPiece", "1,,2", nullptr, "is not a seed"},
                      ListCase{"Negative", "-1", nullptr, "is not a seed"},
                      ListCase{"TooLarge", "4294967296", nullptr, "is not a seed"},
                      ListCase{"Letters", "1-x", nullptr, "is not a seed"},
                      ListCase{"Blank", " 1", nullptr, "is not a seed"},
                      ListCase{"Twice", "1-10,5", nullptr, "seed 5 is given twice"},
                      ListCase{"Overlap", "1-10,8-20", nullptr, "seed 8 is given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

class MapLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(MapLists, ParseOrRefuseWithAReason) {
  const ListCase& c = GetParam();
  Plan plan;
  std::string error;
  const bool ok = ParseMaps(c.text, plan.maps, error);
  if (c.canonical) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(MapsText(plan), c.canonical);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

// A side of 1 or 200 is accepted, 0 and 201 are not. A repeated map is found even with another
// between the two.
INSTANTIATE_TEST_SUITE_P(Plan, MapLists,
                         ::testing::Values(ListCase{"Three", "20x30,50x50,200x200", "20x30,50x50,200x200", ""},
                                           ListCase{"Smallest", "1x1", "1x1", ""},
                                           ListCase{"ZeroRows", "0x5", nullptr, "outside"},
                                           ListCase{"TooManyColumns", "5x201", nullptr, "outside"},
                                           ListCase{"NoX", "20", nullptr, "is not ROWSxCOLS"},
                                           ListCase{"Empty", "", nullptr, "is not ROWSxCOLS"},
                                           ListCase{"Signed", "+2x3", nullptr, "is not ROWSxCOLS"},
                                           ListCase{"Twice", "2x3,4x4,2x3", nullptr, "given twice"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four seeds, 5, 6, 7 and 100, on two maps give eight runs. Tests below rely on that number and on
// the order.
Plan TwoMaps() {
  Plan plan;
  std::string error;
  EXPECT_TRUE(ParseMaps("7x13,20x30", plan.maps, error));
  EXPECT_TRUE(ParseSeeds("5-7,100", plan.seeds, error));
  plan.tickCap = 2000;
  return plan;
}

TEST(Plan, RunsGoMapByMapThenSeedBySeed) {
  const Plan plan = TwoMaps();
  ASSERT_EQ(plan.RunCount(), 8u);
  const PlannedRun expected[] = {{0, 7, 13, 5, 2000},  {1, 7, 13, 6, 2000},  {2, 7, 13, 7, 2000},
                              {3, 7, 13, 100, 2000}, {4, 20, 30, 5, 2000}, {5, 20, 30, 6, 2000},
                              {6, 20, 30, 7, 2000},  {7, 20, 30, 100, 2000}};
  // The id alone gives the run: with 4 seeds, id 6 is map 6 / 4 = 1, which is 20x30, and seed
  // number 6 % 4 = 2, which is 7.
  for (const PlannedRun& planned : expected) EXPECT_EQ(RunAt(plan, planned.id), planned) << planned.id;
}

TEST(Plan, CheckNeedsAMapASeedAndATick) {
  std::string error;
  Plan plan = TwoMaps();
  EXPECT_TRUE(CheckPlan(plan, error));
  plan.tickCap = 0;
  EXPECT_FALSE(CheckPlan(plan, error));
  // A full plan again before each removal, so every refusal has a single cause.
  plan = TwoMaps();
  plan.maps.clear();
  EXPECT_FALSE(CheckPlan(plan, error));
  EXPECT_NE(error.find("no map"), std::string::npos);
  plan = TwoMaps();
  plan.seeds.clear();
  EXPECT_FALSE(CheckPlan(plan, error));
  EXPECT_NE(error.find("no seed"), std::string::npos);
}

TEST(PlanToml, WrittenFormReadsBackAsTheSamePlan) {
  Plan plan = TwoMaps();
  plan.series = true;
  const std::string text = PlanToml(plan);
  EXPECT_NE(text.find("maps = [\"7x13\", \"20x30\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("seeds = [\"5-7\", \"100\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ticks = 2000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("series = true\n"), std::string::npos) << text;
  Plan back;
  std::string error;
  ASSERT_TRUE(ParsePlanToml(text, "plan.toml", back, error)) << error;
  EXPECT_EQ(back, plan);
  // Writing what was read gives the same bytes, so a plan file does not drift when it is read and
  // written again.
  EXPECT_EQ(PlanToml(back), text);
}

// The accepted texts differ in form but must all give the same maps and seeds, so a case needs no
// expected values of its own.
struct TomlCase {
  const char* name;
  const char* text;
  const char* problem;  // nullptr: read; the plan's maps and seeds then are "7x13" and "1-3,9"
};

class PlanFiles : public ::testing::TestWithParam<TomlCase> {};

TEST_P(PlanFiles, ReadOrRefuseWithAReason) {
  const TomlCase& c = GetParam();
  Plan plan;
  std::string error;
  // The file name is passed for the messages; the NotToml case looks for it in front of the line.
  const bool ok = ParsePlanToml(c.text, "p.toml", plan, error);
  if (!c.problem) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(MapsText(plan), "7x13");
    EXPECT_EQ(SeedsText(plan), "1-3,9");
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    // The reason must fit on one line, also when it comes from a TOML syntax error.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Seeds may mix strings and bare numbers in a list, or be one string as on the command line. A
// misspelt key such as seed is refused by name instead of being skipped. A value of the wrong type
// gets the same message as one out of range: ticks = 0 and ticks = "5" both give "ticks must be".
INSTANTIATE_TEST_SUITE_P(
    Plan, PlanFiles,
    ::testing::Values(TomlCase{"Lists", "maps = [\"7x13\"]\nseeds = [\"1-3\", 9]\n", nullptr},
                      TomlCase{"FlagForms", "maps = \"7x13\"\nseeds = \"1-3,9\"\nticks = 50\n", nullptr},
                      TomlCase{"UnknownKey", "maps = [\"7x13\"]\nseed = [1]\n", "unknown key 'seed'"},
                      TomlCase{"BadMap", "maps = [\"7x0\"]\nseeds = [1]\n", "outside"},
                      TomlCase{"MapAsNumber", "maps = [7]\nseeds = [1]\n", "maps must be"},
                      TomlCase{"NegativeSeed", "maps = [\"7x13\"]\nseeds = [-1]\n", "seeds must be"},
                      TomlCase{"EmptyRange", "maps = [\"7x13\"]\nseeds = [\"9-1\"]\n", "empty"},
                      TomlCase{"ZeroTicks", "maps = [\"7x13\"]\nseeds = [1]\nticks = 0\n", "ticks must be"},
                      TomlCase{"TicksAsText", "maps = [\"7x13\"]\nseeds = [1]\nticks = \"5\"\n", "ticks must be"},
                      TomlCase{"SeriesAsText", "maps = [\"7x13\"]\nseeds = [1]\nseries = \"yes\"\n", "series must be"},
                      TomlCase{"NotToml", "maps = [\n", "p.toml line"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shard, ParsesKOfNAndRefusesOutsideTheRange) {
  Shard shard;
  std::string error;
  // The index counts from 0, so 3/4 is the last of four shards and 4/4 is already outside.
  ASSERT_TRUE(ParseShard("3/4", shard, error));
  EXPECT_EQ(shard.index, 3u);
  EXPECT_EQ(shard.count, 4u);
  EXPECT_FALSE(shard.whole);
  EXPECT_EQ(shard.FileName("runs", ".csv"), "runs-3-of-4.csv");
  for (const char* bad : {"4/4", "0/0", "1", "a/4", "-1/4", "1/4/5", "/4", "1/"}) {
    EXPECT_FALSE(ParseShard(bad, shard, error)) << bad;
  }
  // Parsed once more for its message, since error now holds that of the last bad text, "1/".
  ParseShard("4/4", shard, error);
  EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

TEST(Shard, ShardsShareOutEveryRunOnce) {
  Plan plan = TwoMaps();  // 8 runs
  // Covers one shard, an uneven split, one run each, and more shards than runs. Three shards get
  // 3, 3 and 2 of the 8 runs; of eleven, the last three get none and must report 0.
  for (uint64_t n : {1u, 3u, 8u, 11u}) {
    uint64_t sum = 0;
    for (uint64_t k = 0; k < n; ++k) {
      Shard shard{k, n, false};
      uint64_t mine = 0;
      // The comparison binds before +=, so each id of this shard adds 1. Counting id by id gives a
      // figure that does not depend on how RunCount works it out.
      for (uint64_t id = 0; id < plan.RunCount(); ++id) mine += id % n == k;
      EXPECT_EQ(shard.RunCount(plan), mine) << k << "/" << n;
      sum += shard.RunCount(plan);
    }
    // The shards together must give the whole plan, with no run left out or counted twice.
    EXPECT_EQ(sum, plan.RunCount()) << n;
  }
}

}  // namespace
}  // namespace virmal::sweep
