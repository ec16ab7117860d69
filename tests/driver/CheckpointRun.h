#pragma once
// A run kept straight, tick by tick, with its checkpoints, and the check that
// any tick rebuilt from them is the tick the straight run reached: the dump's
// bytes, the log's lines of the ticks replayed and the canvas's memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/Checkpoints.h"
#include "support/Fixture.h"
#include "world/Dump.h"

namespace virmal::testing {

// A canvas whose memory is everything drawn on it since it was made, folded
// into one number: a replay that skipped a draw, or started from the wrong
// memory, ends with another number.
class FoldingCanvas : public MapCanvas {
 public:
  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override {
    Fold(x1 ^ (y1 << 8) ^ (x2 << 16) ^ (y2 << 24));
    Fold(color.r | (color.g << 8) | (color.b << 16) | (hatched ? 1 << 24 : 0));
  }
  void DrawName(int32_t x, int32_t y, const StateName& name) override {
    Fold(x ^ (y << 16));
    for (char ch : name.View()) Fold(static_cast<uint8_t>(ch));
  }
  void ShowStatus(std::string_view text) override {
    for (char ch : text) Fold(static_cast<uint8_t>(ch));
  }
  void MemoryParts(std::vector<std::string_view>& parts) override {
    parts.emplace_back(reinterpret_cast<const char*>(&fold_), sizeof fold_);
  }
  void RestoreMemory(std::string_view memory) override {
    ASSERT_EQ(memory.size(), sizeof fold_);
    std::memcpy(&fold_, memory.data(), sizeof fold_);
  }
  uint64_t Folded() const { return fold_; }

 private:
  void Fold(int64_t value) { fold_ = (fold_ ^ static_cast<uint64_t>(value)) * 0x100000001b3ull; }
  uint64_t fold_ = 0xcbf29ce484222325ull;
};

struct StraightTick {
  std::string dump;
  std::size_t logEnd = 0;  // the log's bytes once the tick was written
  uint64_t canvas = 0;
};

// Runs `world` straight for up to `ticks` ticks (or to its end), offering
// every tick (and the start) to `checkpoints` and keeping what each tick left.
inline std::vector<StraightTick> RunStraight(World& world, Rng& rng, Checkpoints& checkpoints, uint64_t ticks,
                                             TickTeam* team, std::string& logText) {
  MemoryLog log;
  FoldingCanvas canvas;
  std::vector<StraightTick> straight;
  auto keep = [&] {
    straight.push_back({FormatDump(world, rng.State()), log.Text().size(), canvas.Folded()});
    checkpoints.Offer(world, rng.State(), &canvas);
    EXPECT_LE(checkpoints.Bytes(), checkpoints.Budget()) << "tick " << world.TicksDone;
  };
  keep();
  for (uint64_t t = 0; t < ticks; ++t) {
    const TickResult result = RunTick(world, rng, log, &canvas, team);
    keep();
    if (result.GameOver) break;
  }
  logText = log.Text();
  return straight;
}

// Rebuilds tick `tick` (counted from the start of `straight`) and holds it to the straight run's.
inline void ExpectRebuilt(const Checkpoints& checkpoints, const std::vector<StraightTick>& straight,
                          const std::string& logText, uint64_t first, uint64_t tick, TickTeam* team) {
  auto world = std::make_unique<World>();
  Rng rng;
  MemoryLog log;
  FoldingCanvas canvas;
  ASSERT_TRUE(RebuildTick(checkpoints, tick, *world, rng, log, &canvas, team)) << "tick " << tick;
  ASSERT_EQ(world->TicksDone, tick);
  const StraightTick& want = straight[tick - first];
  ASSERT_TRUE(FormatDump(*world, rng.State()) == want.dump) << "tick " << tick;
  EXPECT_EQ(canvas.Folded(), want.canvas) << "tick " << tick;
  // The lines of the ticks replayed: those after the moment rebuilt from.
  auto ignored = std::make_unique<World>();
  uint32_t state = 0;
  const uint64_t from = *checkpoints.Restore(tick, *ignored, state, nullptr);
  EXPECT_LT(tick - from, checkpoints.Spacing()) << "tick " << tick;
  const std::size_t begin = straight[from - first].logEnd;
  EXPECT_TRUE(log.Text() == logText.substr(begin, want.logEnd - begin)) << "tick " << tick;
}

// The ticks to rebuild: the first and the last, one either side of a moment,
// and `count` drawn at random.
inline std::vector<uint64_t> TicksToRebuild(uint64_t first, uint64_t last, uint64_t spacing, int count, uint32_t seed) {
  std::vector<uint64_t> ticks = {first, last};
  if (last >= first + spacing + 1) ticks.insert(ticks.end(), {first + spacing - 1, first + spacing, first + spacing + 1});
  Rng rng(seed);
  for (int k = 0; k < count; ++k) ticks.push_back(first + rng.Random(static_cast<uint32_t>(last - first + 1)));
  return ticks;
}

}  // namespace virmal::testing
