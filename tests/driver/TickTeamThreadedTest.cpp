// The team a run gets: none where it would not make the run faster, never
// more threads than cores nor than the tick can use.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "driver/RunTick.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

std::unique_ptr<World> Generated(int32_t n, int32_t m, Rng& rng) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  GenerateWorld(*world, rng);
  return world;
}

TEST(TickThreadsFor, NoTeamForSmallMaps) {
  Rng rng(1);
  const auto small = Generated(49, 50, rng);  // 2,450 cities
  const auto large = Generated(50, 50, rng);
  ASSERT_LT(int64_t{small->N} * small->M, kSharedFromCities);
  ASSERT_GE(int64_t{large->N} * large->M, kSharedFromCities);
  EXPECT_EQ(TickThreadsFor(*small, 6), 1);
}

// Confines the calling thread, whose mask Workers::Cores() reads, to its first
// `cores` cores for the life of the object.
class ConfinedTo {
 public:
  explicit ConfinedTo(int cores) {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &fewer);
        ++kept;
      }
    }
    confined_ = kept == cores && sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~ConfinedTo() { sched_setaffinity(0, sizeof before_, &before_); }
  ConfinedTo(const ConfinedTo&) = delete;
  ConfinedTo& operator=(const ConfinedTo&) = delete;
  bool Confined() const { return confined_; }

 private:
  cpu_set_t before_;
  bool confined_ = false;
};

struct TeamRow {
  const char* label;
  int cores;     // the cores the process may use
  int asked;     // --threads
  int expected;  // the team's threads; 1: no team
};
void PrintTo(const TeamRow& row, std::ostream* os) { *os << row.label; }

class TeamSize : public ::testing::TestWithParam<TeamRow> {};

TEST_P(TeamSize, NeverMoreThanCoresNorSixNorATeamOfTwo) {
  const TeamRow& row = GetParam();
  const ConfinedTo confined(row.cores);
  if (!confined.Confined()) GTEST_SKIP() << "this machine has fewer than " << row.cores << " cores";
  ASSERT_EQ(Workers::Cores(), row.cores);
  Rng rng(1);
  const auto world = Generated(50, 50, rng);
  EXPECT_EQ(TickThreadsFor(*world, row.asked), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Asked, TeamSize,
                         ::testing::Values(TeamRow{"OneThread", 8, 1, 1}, TeamRow{"TwoThreads", 8, 2, 1},
                                           TeamRow{"ThreeThreads", 8, 3, 3}, TeamRow{"SixThreads", 8, 6, 6},
                                           TeamRow{"SevenThreads", 8, 7, 6}, TeamRow{"SixtyFourThreads", 8, 64, 6},
                                           TeamRow{"SixtyFourOnTwoCores", 2, 64, 1},
                                           TeamRow{"SixtyFourOnThreeCores", 3, 64, 3},
                                           TeamRow{"FourOnOneCore", 1, 4, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TeamSize, DefaultIsOnePerCoreUpToSixAndOneBelowThree) {
  for (const auto& [cores, expected] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 3}, std::pair{5, 5},
                                        std::pair{6, 6}, std::pair{8, 6}}) {
    const ConfinedTo confined(cores);
    if (!confined.Confined()) continue;
    EXPECT_EQ(Workers::DefaultCount(), expected) << cores << " cores";
  }
}

// The default shares only a map big enough to gain by it; an asked-for team
// still shares any map of kSharedFromCities or more.
TEST(TeamSize, TheDefaultLeavesASmallMapToOneThread) {
  const ConfinedTo confined(8);
  if (!confined.Confined()) GTEST_SKIP() << "this machine has fewer than 8 cores";
  for (const auto& [rows, cols, expected] :
       {std::tuple{50, 50, 1}, std::tuple{100, 100, 1}, std::tuple{100, 120, 6}, std::tuple{200, 200, 6}}) {
    Rng rng(1);
    const auto world = Generated(rows, cols, rng);
    EXPECT_EQ(DefaultTickThreadsFor(*world), expected) << rows << " x " << cols;
    EXPECT_EQ(TickThreadsFor(*world, 6), 6) << rows << " x " << cols;
  }
}

}  // namespace
}  // namespace virmal
