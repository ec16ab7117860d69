#pragma once
// Shared by the combat tests: campaigns set by hand, a generator whose next
// draw is chosen, and the expected log lines written out in UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Fixture.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal::combat_cases {

// A draw made with this state is n - 1; the draw after it is about 0.9686 n.
constexpr uint32_t kTopState = 0xFFFFFFFFu;

// A generator whose draw number drawsBefore + 1 is made with `state`.
inline Rng RngWithState(uint32_t state, int drawsBefore = 0) {
  constexpr uint32_t kMultiplier = 134775813u;
  uint32_t inverse = kMultiplier;  // Newton's iteration: the inverse modulo 2^32
  for (int k = 0; k < 5; ++k) inverse *= 2u - kMultiplier * inverse;
  uint32_t s = state;
  for (int k = 0; k <= drawsBefore; ++k) s = (s - 1u) * inverse;
  return Rng(s);
}

// How many draws lead from `from` to `to` (-1 when none up to 1000 does).
inline int DrawsBetween(Rng from, const Rng& to) {
  for (int k = 0; k <= 1000; ++k) {
    if (from.State() == to.State()) return k;
    from.Random(0);
  }
  return -1;
}

inline void Send(World& world, int32_t r, int32_t c, int32_t targetRow, int32_t targetCol, int32_t troops) {
  world.Pohody[r][c] = Pohod{1, targetRow, targetCol, troops};
}

inline void SetName(World& world, int32_t r, int32_t c, const std::string& utf8) {
  world.Gos[r][c].Name = testing::NameOf(utf8);
}

using Lines = std::vector<std::string>;

inline void Append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

inline std::string Num(int64_t v) { return std::to_string(v); }

inline Lines SiegeHeader(const std::string& attacker, const std::string& target, int64_t troops, int64_t warriors,
                         int64_t fortress) {
  return {"-----------Войска " + attacker + " напали на город " + target + ", но город держит оборону-----------",
          "Воинов у " + attacker + " - " + Num(troops), "Воинов у " + target + " - " + Num(warriors),
          "В городе крепость уровня - " + Num(fortress)};
}

inline Lines FieldHeader(const std::string& attacker, const std::string& target, int64_t troops, int64_t army) {
  return {"-----------Войска " + attacker + " напали на город " + target + ", но " + target +
              " выслал войска на встречу-----------",
          "Воинов у " + attacker + " - " + Num(troops), "Воинов у " + target + " - " + Num(army)};
}

inline Lines Kills(const std::string& attacker, int64_t defendersLost, const std::string& target,
                   int64_t attackersLost) {
  return {"Войска " + attacker + " убили " + Num(defendersLost) + " человек ",
          "Войска " + target + " убили " + Num(attackersLost) + " человек "};
}

inline std::string At(int32_t r, int32_t c) { return Num(r) + " " + Num(c); }

// What the combat pass leaves behind on every cell: every campaign closed,
// and, on a world from MakeWorld, every Size as it was (1), for the tick
// driver to clear: the shared tick clears them while the campaigns are fought.
inline void ExpectPassCleared(const World& world, bool sizesFromMakeWorld = true) {
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Pohod& p = world.Pohody[r][c];
      EXPECT_EQ(p.Active, 0) << r << "," << c;
      EXPECT_EQ(p.TargetRow, 0) << r << "," << c;
      EXPECT_EQ(p.TargetCol, 0) << r << "," << c;
      EXPECT_EQ(p.Troops, 0) << r << "," << c;
      if (sizesFromMakeWorld) {
        EXPECT_EQ(world.Gos[r][c].Size, 1) << r << "," << c;
      }
    }
  }
}

}  // namespace virmal::combat_cases
