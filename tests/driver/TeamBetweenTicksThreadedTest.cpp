// A front end may hand the run loop another team before any tick (a sweep's
// last runs grow theirs as cores come free): the log and the world are the
// same bytes as a run that never had a team.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/RunLoop.h"
#include "support/Fixture.h"
#include "world/Dump.h"

namespace virmal {
namespace {

// Before tick k, the team of plan[k % size] threads (1: none), re-formed
// whenever the count changes, as a sweep's run does.
class ChangingTeams : public RunHook {
 public:
  explicit ChangingTeams(std::vector<int> plan) : plan_(std::move(plan)) {}
  TickTeam* TeamForTick(TickTeam*) override {
    const int want = plan_[asked_++ % plan_.size()];
    if (want != threads_) {
      team_.reset();
      if (want > 1) team_ = std::make_unique<TickTeam>(want);
      threads_ = want;
      ++changes_;
    }
    return team_.get();
  }
  bool AfterTick(const World&, const TickResult&) override { return true; }
  int Changes() const { return changes_; }

 private:
  std::vector<int> plan_;
  std::size_t asked_ = 0;
  int threads_ = 1;
  int changes_ = 0;
  std::unique_ptr<TickTeam> team_;
};

TEST(TeamBetweenTicks, AnyTeamBeforeAnyTickGivesTheSameBytes) {
  constexpr uint32_t kSeed = 8128;
  constexpr uint64_t kTicks = 24;
  Rng plainRng(kSeed);
  auto plain = testing::GeneratedWorld(60, 70, plainRng);
  testing::MemoryLog plainLog;
  ASSERT_EQ(RunTicks({*plain, plainRng, plainLog}, {kTicks}).ticks, kTicks);

  for (const std::vector<int>& plan : {std::vector<int>{1, 3, 4, 6}, std::vector<int>{3, 1, 1, 6, 6, 5}}) {
    Rng rng(kSeed);
    auto world = testing::GeneratedWorld(60, 70, rng);
    testing::MemoryLog log;
    ChangingTeams hook(plan);
    ASSERT_EQ(RunTicks({*world, rng, log}, {kTicks}, &hook).ticks, kTicks);
    EXPECT_GE(hook.Changes(), 3);
    EXPECT_TRUE(log.Text() == plainLog.Text()) << "the log, teams " << ::testing::PrintToString(plan);
    EXPECT_TRUE(FormatDump(*world, rng.State()) == FormatDump(*plain, plainRng.State()))
        << "the world, teams " << ::testing::PrintToString(plan);
  }
}

}  // namespace
}  // namespace virmal
