/*
 * Plays one seeded world tick by tick and judges it as it goes. RunTicks calls the check lambda
 * through a hook; the lambda reads the world, the log bytes of that tick and the Gold and Food
 * saved from the tick before, and adds to one RunReport. It empties the log bytes last, because
 * the revolt search and the siege counts expect the lines of a single tick. The first broken rule
 * fills the failure text and stops the run.
 */
#include "sim/CheckedRun.h"

#include <charconv>
#include <climits>
#include <memory>
#include <string_view>
#include <vector>

#include "log/LogTexts.h"
#include "sim/Invariants.h"
#include "driver/RunLoop.h"
#include "world/GenerateWorld.h"

namespace virmal::testing {
namespace {

constexpr int32_t kNearBound = 1 << 30;

bool Wrapped(int32_t before, int32_t after) {
  // A wrap is inferred from the jump: 2,000,000,000 to -2,000,000,000 counts, 5 to -5 does not.
  // Without wrapping, such a change would have to exceed 2^31 in one tick.
  return (before > kNearBound && after < -kNearBound) || (before < -kNearBound && after > kNearBound);
}

// The number that ends the line ending just before `lineEnd` (its CR).
bool TrailingNumber(std::string_view bytes, std::size_t lineEnd, int64_t& value) {
  std::size_t start = lineEnd;
  while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9') --start;
  if (start > 0 && bytes[start - 1] == '-') --start;
  // With no digits the range is empty or a lone minus; from_chars then reports an error and the
  // caller skips the header.
  return std::from_chars(bytes.data() + start, bytes.data() + lineEnd, value).ec == std::errc();
}

// Every siege header names the defenders' warriors, then the fortress level.
void CountWideSieges(std::string_view bytes, RunReport& report) {
  const std::string_view fortress = texts::kFortressLevel.View();
  for (std::size_t pos = bytes.find(fortress); pos != std::string_view::npos; pos = bytes.find(fortress, pos + 1)) {
    const std::size_t lineEnd = bytes.find("\r\n", pos);
    int64_t level = 0;
    int64_t warriors = 0;
    // The fortress text starts its line, so the warriors' number ends two bytes earlier, before
    // that CR LF. Testing pos < 2 first keeps the unsigned subtraction from running below zero.
    if (lineEnd == std::string_view::npos || pos < 2 || !TrailingNumber(bytes, lineEnd, level) ||
        !TrailingNumber(bytes, pos - 2, warriors))
      continue;
    // Multiplied in 64 bits: 1,000,000 warriors at level 2999 give 3,000,000,000, which is past
    // INT32_MAX and counts as wide.
    const int64_t strike = warriors * (level + 1);
    if (strike > report.widestStrike) report.widestStrike = strike;
    if (strike > INT32_MAX) ++report.wideSieges;
  }
}

uint64_t Count(std::string_view bytes, std::string_view what) {
  uint64_t n = 0;
  for (std::size_t pos = bytes.find(what); pos != std::string_view::npos; pos = bytes.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace

RunReport RunChecked(const RunPlan& plan) {
  RunReport report;
  auto world = std::make_unique<World>();
  world->N = plan.n;
  world->M = plan.m;
  world->CellW = 10;
  world->CellH = 10;
  Rng rng(plan.seed);
  GenerateWorld(*world, rng);
  RunLog log;

  const std::size_t cells = static_cast<std::size_t>(plan.n) * static_cast<std::size_t>(plan.m);
  std::vector<int32_t> gold(cells), food(cells);
  // Map positions start at 1, the vectors at 0: on a map 30 wide, (2, 1) is element 30.
  auto index = [&](int32_t r, int32_t c) { return static_cast<std::size_t>(r - 1) * plan.m + (c - 1); };
  for (int32_t r = 1; r <= plan.n; ++r) {
    for (int32_t c = 1; c <= plan.m; ++c) {
      gold[index(r, c)] = world->Gos[r][c].Gold;
      food[index(r, c)] = world->Gos[r][c].Food;
    }
  }
  const StateName ghost = StateName::From("GHOST");

  // Checks the tick just run; false with report.failure set ends the run.
  auto check = [&](const World&, const TickResult& result) {
    ++report.ticks;

    InvariantOptions options;
    options.revolt = FindRevolt(log.bytes);
    // The whole blank grid now and then; the ring around the map every tick.
    options.wholeOutside = result.GameOver || report.ticks % 256 == 1 || report.ticks == plan.tickLimit;
    if (std::string e = CheckInvariants(*world, options); !e.empty()) {
      report.failure = "after tick " + std::to_string(report.ticks) + ": " + e;
      return false;
    }

    bool ownsAll = false;
    bool hasGhost = false;
    for (int32_t r = 1; r <= plan.n; ++r) {
      for (int32_t c = 1; c <= plan.m; ++c) {
        const Gostvo& g = world->Gos[r][c];
        if (static_cast<int64_t>(g.Size) == static_cast<int64_t>(cells)) ownsAll = true;
        if (g.IsCapital && g.Name == ghost) hasGhost = true;
        // Must come before the two assignments below, which make this tick's values the base for
        // the next.
        if (Wrapped(gold[index(r, c)], g.Gold)) ++report.goldWraps;
        if (Wrapped(food[index(r, c)], g.Food)) ++report.foodWraps;
        gold[index(r, c)] = g.Gold;
        food[index(r, c)] = g.Food;
        if (g.Fortress > report.topFortress) report.topFortress = g.Fortress;
        if (g.Warriors > report.topWarriors) report.topWarriors = g.Warriors;
      }
    }
    // Checked both ways: a missing GameOver fails as much as an early one. On a 1 x 1 map the only
    // city has Size 1, so the flag is due at once.
    if (result.GameOver != ownsAll) {
      report.failure = "after tick " + std::to_string(report.ticks) + ": GameOver is " +
                       (result.GameOver ? "set" : "clear") + " but a state owning every city is " +
                       (ownsAll ? "there" : "not there");
      return false;
    }
    if (hasGhost) ++report.ghosts;
    CountWideSieges(log.bytes, report);
    report.revolts += Count(log.bytes, texts::kRevoltOpen.View());
    if (options.revolt && options.revolt->sameNames) ++report.sameNameRevolts;
    report.over = result.GameOver;
    log.bytes.clear();
    return true;
  };
  CallHook hook(check);
  // A log failure goes into the same failure text, so callers need to test only that.
  if (RunTicks({*world, rng, log.log}, {plan.tickLimit}, &hook).end == LoopEnd::kLogFailed) {
    ++report.ticks;
    report.failure = "the log was not written";
  }
  return report;
}

}  // namespace virmal::testing
