// A run as the headless runner makes it, its log written by a thread of the
// log's own: a failure on that thread, running out of memory included, stops
// the run as a failed write does, after the tick that reports it, with the
// world whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/RunTick.h"
#include "log/BackgroundLogWriter.h"
#include "support/Fixture.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

std::unique_ptr<World> Generated(int32_t side, Rng& rng) { return testing::GeneratedWorld(side, side, rng, 4); }

// The designed text until tick `from`, whose text can never be made: the
// text buffer cannot grow.
class OutOfMemoryFromTick : public LogFormatter {
 public:
  explicit OutOfMemoryFromTick(int from) : from_(from) {}
  void Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) override {
    if (ticksMade_ + 1 >= from_) throw std::bad_alloc();
    FormatBatch(batch, out);
    ticksMade_ += endsTick;
  }

 private:
  int from_;
  int ticksMade_ = 0;
};

TEST(HeadlessLog, RunningOutOfMemoryOnTheLogsThreadStopsTheRunAfterTheNextTick) {
  constexpr uint32_t kSeed = 4242;
  constexpr int kFailingTick = 3;
  Rng rng(kSeed), referenceRng(kSeed);
  // Large enough that the team shares the ticks.
  auto world = Generated(60, rng);
  auto reference = Generated(60, referenceRng);
  TickTeam team(3);
  std::string written;
  EventLog log;
  log.UseOutput(std::make_unique<BackgroundLogWriter>(std::make_unique<testing::MemorySink>(written), "out/Srag.log",
                                                      std::make_unique<OutOfMemoryFromTick>(kFailingTick)));
  testing::MemoryLog referenceLog;
  std::string referenceBefore;  // the reference's log before the failing tick
  int stoppedAfter = 0;
  for (int tick = 1; tick <= 10; ++tick) {
    if (tick == kFailingTick) referenceBefore = referenceLog.Text();
    RunTick(*reference, referenceRng, referenceLog, nullptr);
    if (!RunTick(*world, rng, log, nullptr, &team).LogWritten) {
      stoppedAfter = tick;
      break;
    }
  }
  EXPECT_EQ(stoppedAfter, kFailingTick + 1);
  EXPECT_NE(log.LastError().find("out/Srag.log"), std::string::npos) << log.LastError();
  EXPECT_NE(log.LastError().find(std::strerror(ENOMEM)), std::string::npos) << log.LastError();
  EXPECT_EQ(world->TicksDone, static_cast<uint64_t>(kFailingTick + 1));
  EXPECT_TRUE(FormatDump(*world, rng.State()) == FormatDump(*reference, referenceRng.State()))
      << "the world is the one after the tick that reported the failure";
  EXPECT_FALSE(log.Close());
  EXPECT_NE(log.LastError().find(std::strerror(ENOMEM)), std::string::npos) << log.LastError();
  EXPECT_TRUE(written == referenceBefore) << "the ticks before the failing one, whole";
}

}  // namespace
}  // namespace virmal
