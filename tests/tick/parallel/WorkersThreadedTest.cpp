// The thread team: every part of a job runs exactly once whatever the number
// of threads, a part's exception comes back to the caller and leaves the team
// usable, the team never outnumbers the cores, a wait that sleeps is woken
// by the change it waits for, and the row blocks cover the map without gaps
// or overlaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tick/parallel/Workers.h"

namespace virmal {
namespace {

struct TeamRow {
  const char* label;
  int threads;
  int parts;
};

void PrintTo(const TeamRow& row, std::ostream* os) { *os << row.label; }

class WorkersRun : public ::testing::TestWithParam<TeamRow> {};

TEST_P(WorkersRun, EveryPartRunsExactlyOnce) {
  const TeamRow& row = GetParam();
  Workers team(row.threads);
  EXPECT_EQ(team.Count(), std::clamp(row.threads, 1, Workers::Cores()));
  // Several jobs in a row: a job must not see parts or counts left by the one before.
  for (int job = 0; job < 5; ++job) {
    const int parts = row.parts + job % 2;
    std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[parts + 1]);
    for (int k = 0; k <= parts; ++k) runs[k] = 0;
    team.Run(parts, [&](int part) {
      ASSERT_GE(part, 0);
      ASSERT_LT(part, parts);
      runs[part].fetch_add(1);
    });
    for (int k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << "job " << job << " part " << k;
    EXPECT_EQ(runs[parts].load(), 0) << "job " << job;
  }
  int none = 0;
  team.Run(0, [&](int) { ++none; });
  EXPECT_EQ(none, 0);
}

INSTANTIATE_TEST_SUITE_P(Teams, WorkersRun,
                         ::testing::Values(TeamRow{"ZeroThreadsIsOne", 0, 3}, TeamRow{"OneThread", 1, 7},
                                           TeamRow{"TwoThreadsNoParts", 2, 0}, TeamRow{"TwoThreadsOnePart", 2, 1},
                                           TeamRow{"ThreeThreadsTwoParts", 3, 2}, TeamRow{"FourThreadsFourParts", 4, 4},
                                           TeamRow{"FourThreadsManyParts", 4, 1000},
                                           TeamRow{"EightThreadsThreeParts", 8, 3},
                                           TeamRow{"EightThreadsTwentyFiveParts", 8, 25}),
                         [](const auto& info) { return std::string(info.param.label); });

// Holds every part of a job until `count` parts have started, so that with as
// many parts as threads each thread, the caller's included, runs exactly one.
class StartTogether {
 public:
  explicit StartTogether(int count) : count_(count) {}
  void Arrive() {
    started_.fetch_add(1);
    while (started_.load() < count_) std::this_thread::yield();
  }

 private:
  const int count_;
  std::atomic<int> started_{0};
};

struct ThrowRow {
  const char* label;
  int threads;
  bool callerThrows;
  bool workersThrow;
};

void PrintTo(const ThrowRow& row, std::ostream* os) { *os << row.label; }

class WorkersFailure : public ::testing::TestWithParam<ThrowRow> {};

TEST_P(WorkersFailure, RethrownOnceAndTheTeamGoesOn) {
  const ThrowRow& row = GetParam();
  Workers team(row.threads);
  // Fewer when the machine has fewer cores; one part for each thread.
  const int threads = team.Count();
  if (threads < 2) GTEST_SKIP() << "one core: no thread besides the caller's";
  const std::thread::id caller = std::this_thread::get_id();
  StartTogether start(threads);
  std::atomic<int> ran{0};
  std::atomic<int> onWorkers{0};
  bool caught = false;
  try {
    team.Run(threads, [&](int) {
      start.Arrive();
      ran.fetch_add(1);
      const bool mine = std::this_thread::get_id() == caller;
      if (!mine) onWorkers.fetch_add(1);
      if (mine ? row.callerThrows : row.workersThrow) throw std::runtime_error(mine ? "caller" : "worker");
    });
  } catch (const std::runtime_error& e) {
    caught = true;
    EXPECT_EQ(std::string(e.what()), row.callerThrows ? "caller" : "worker");
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(ran.load(), threads) << "every part ends before Run rethrows";
  EXPECT_EQ(onWorkers.load(), threads - 1);

  // The next jobs run whole and raise nothing left over from the failed one.
  for (int job = 0; job < 3; ++job) {
    std::atomic<int> count{0};
    EXPECT_NO_THROW(team.Run(50, [&](int) { count.fetch_add(1); })) << "job " << job;
    EXPECT_EQ(count.load(), 50) << "job " << job;
  }
}

INSTANTIATE_TEST_SUITE_P(Throws, WorkersFailure,
                         ::testing::Values(ThrowRow{"OneWorkerOfTwo", 2, false, true},
                                           ThrowRow{"EveryWorkerOfFour", 4, false, true},
                                           ThrowRow{"CallerOnly", 4, true, false},
                                           ThrowRow{"CallerAndWorkers", 4, true, true},
                                           ThrowRow{"CallerAndWorkerOfTwo", 2, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WorkersFailure, AloneThePartsAfterAThrowStillRun) {
  // With one thread too, Run rethrows only once every part has ended.
  Workers team(1);
  std::vector<int> ran;
  EXPECT_THROW(team.Run(4,
                        [&](int part) {
                          ran.push_back(part);
                          if (part == 1) throw std::runtime_error("part 1");
                        }),
               std::runtime_error);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Workers, NeverMoreThreadsThanCores) {
  EXPECT_GE(Workers::Cores(), 1);
  EXPECT_GE(Workers::DefaultCount(), 1);
  EXPECT_LE(Workers::DefaultCount(), std::min(Workers::Cores(), 6));
  for (int asked : {1, 2, Workers::Cores(), Workers::Cores() + 1, 64}) {
    Workers team(asked);
    EXPECT_EQ(team.Count(), std::min(asked, Workers::Cores())) << asked << " asked";
  }
}

TEST(Workers, ThreadsThatSleptBetweenJobsTakeTheNextOne) {
  // Long enough between jobs for every other thread to stop spinning and
  // sleep: the next job must wake them, and every part still runs once.
  Workers team(4);
  for (int job = 0; job < 3; ++job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic<int> count{0};
    team.Run(100, [&](int) { count.fetch_add(1); });
    EXPECT_EQ(count.load(), 100) << "job " << job;
  }
}

TEST(WorkersOnEach, EveryOtherThreadRunsItsOwnPartAtOnce) {
  for (int asked : {1, 2, 4, 8}) {
    Workers team(asked);
    const int others = team.Count() - 1;
    const std::thread::id caller = std::this_thread::get_id();
    for (int job = 0; job < 3; ++job) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(std::max(others, 1)));
      std::atomic<int> onCaller{0};
      // Each part waits for all the others to have started: they run at once.
      StartTogether start(others);
      const std::function<void(int)> part = [&](int k) {
        start.Arrive();
        runs[static_cast<std::size_t>(k)].fetch_add(1);
        if (std::this_thread::get_id() == caller) onCaller.fetch_add(1);
      };
      team.StartOnEach(part);
      team.Finish();
      for (int k = 0; k < others; ++k) EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << asked << ", part " << k;
      EXPECT_EQ(onCaller.load(), 0);
    }
  }
}

TEST(WorkersOnEach, AFailureComesBackAtFinishAndTheTeamGoesOn) {
  Workers team(4);
  if (team.Count() < 2) GTEST_SKIP() << "one core: no thread besides the caller's";
  const std::function<void(int)> part = [](int k) {
    if (k == 0) throw std::runtime_error("thread 0");
  };
  team.StartOnEach(part);
  EXPECT_THROW(team.Finish(), std::runtime_error);
  std::atomic<int> count{0};
  EXPECT_NO_THROW(team.Run(20, [&](int) { count.fetch_add(1); }));
  EXPECT_EQ(count.load(), 20);
}

// ---------------------------------------------------------------- waits

TEST(Watched, ASleepingWaiterWakesOnTheChange) {
  // The waiter finds the word short of its value for longer than it spins,
  // so it sleeps; a change it does not wait for leaves it asleep.
  Watched word;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    word.Await([](uint32_t v) { return v >= 2; });
    woke.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  word.Store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());
  word.Add(1);
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(word.Load(), 2u);
}

TEST(Watched, WaitingAtOnceSleepsUntilTheChange) {
  Mark mark;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    mark.Await(0);
    woke.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(woke.load());
  mark.Set();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(Watched, NoWakeIsLostBetweenTwoThreadsTakingTurns) {
  // Each thread waits for the other's turn to pass and then passes its own;
  // a change lost between a waiter's last look and its sleep would hang here.
  // Now and then a turn takes long enough for the other thread to sleep.
  Watched turn;
  constexpr uint32_t kTurns = 20000;
  auto play = [&](uint32_t parity) {
    for (uint32_t t = parity; t < kTurns; t += 2) {
      turn.Await([t](uint32_t now) { return now == t; });
      if (t % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      turn.Store(t + 1);
    }
  };
  std::thread other(play, 1u);
  play(0);
  other.join();
  EXPECT_EQ(turn.Load(), kTurns);
}

TEST(Watched, WaitersOfOneWordAmongManyWakeWithoutTheOthers) {
  // Several threads, each asleep on a word of its own; each change wakes its
  // own waiter, whatever the others do.
  constexpr int kWaiters = 6;
  std::vector<Mark> marks(kWaiters);
  std::atomic<int> woke{0};
  std::vector<std::thread> waiters;
  for (int k = 0; k < kWaiters; ++k) {
    waiters.emplace_back([&, k] {
      marks[static_cast<std::size_t>(k)].Await(0);
      woke.fetch_add(1);
    });
  }
  for (int k = 0; k < kWaiters; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    marks[static_cast<std::size_t>(k)].Set();
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woke.load(), kWaiters);
}

// ---------------------------------------------------------------- row blocks

struct RowsRow {
  int32_t rows;
  int parts;
};

TEST(RowsOf, BlocksCoverEveryRowOnceInOrder) {
  const RowsRow table[] = {{1, 1},   {1, 2},   {1, 8},   {2, 3},   {7, 1},   {7, 3},   {8, 8},
                           {9, 8},   {13, 4},  {50, 6},  {60, 7},  {199, 24}, {200, 1}, {200, 3},
                           {200, 25}, {200, 64}, {200, 200}, {200, 201}};
  for (const RowsRow& t : table) {
    std::vector<int> covered(t.rows + 2, 0);
    int32_t next = 1;  // the first row the next block must start at
    for (int part = 0; part < t.parts; ++part) {
      const RowBlock b = RowsOf(part, t.parts, t.rows);
      // An empty block (more parts than rows) has last = first - 1.
      ASSERT_EQ(b.first, next) << t.rows << " rows, part " << part << " of " << t.parts;
      ASSERT_GE(b.last, b.first - 1) << t.rows << " rows, part " << part << " of " << t.parts;
      ASSERT_LE(b.last, t.rows) << t.rows << " rows, part " << part << " of " << t.parts;
      // Blocks differ by at most one row, so the threads get even shares.
      EXPECT_LE(b.last - b.first + 1, (t.rows + t.parts - 1) / t.parts);
      EXPECT_GE(b.last - b.first + 1, t.rows / t.parts);
      for (int32_t r = b.first; r <= b.last; ++r) ++covered[r];
      next = b.last + 1;
    }
    EXPECT_EQ(next, t.rows + 1) << t.rows << " rows in " << t.parts << " parts";
    for (int32_t r = 1; r <= t.rows; ++r) EXPECT_EQ(covered[r], 1) << "row " << r << " of " << t.rows;
  }
}

}  // namespace
}  // namespace virmal
