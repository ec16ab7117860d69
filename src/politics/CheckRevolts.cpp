#include <algorithm>

#include "politics/Politics.h"
#include "world/GenerateWorld.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

constexpr int32_t kSuspended = -1;

bool Discontented(World& world, Rng& rng, const Gostvo& city) {
  const Gostvo& capital = world.CapitalOf(city);
  // Size / (N * M), then times 50; not Size * 50 / (N * M).
  Real share = static_cast<Real>(capital.Size) / static_cast<Real>(WrapMul(world.N, world.M));
  share = share * 50;
  const int32_t bound = WrapAdd(capital.TaxRate, Round(share));
  return rng.Random(static_cast<uint32_t>(bound)) > 55;
}

// Draws an offset around `centre` until it lands on 1..limit; offset 0 always does.
int32_t DrawOnMap(Rng& rng, int32_t centre, int32_t spread, int32_t limit) {
  for (;;) {
    const int32_t v = centre + static_cast<int32_t>(rng.Random(static_cast<uint32_t>(spread))) - spread / 2;
    if (v >= 1 && v <= limit) return v;
  }
}

void Revolt(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Gostvo& rebel = world.Gos[i][j];
  // The former capital; the rebel itself when it is a root without the capital flag.
  Gostvo& former = world.CapitalOf(rebel);
  rebel.IsCapital = true;
  rebel.Name = RandomName(rng);
  rebel.ColorR = static_cast<int32_t>(rng.Random(256));
  rebel.ColorG = static_cast<int32_t>(rng.Random(256));
  rebel.ColorB = static_cast<int32_t>(rng.Random(256));
  rebel.Size = 1;

  const uint32_t inner = rng.Random(static_cast<uint32_t>(former.Size / 3));
  const int32_t scatter =
      static_cast<int32_t>(rng.Random(static_cast<uint32_t>(WrapAdd(static_cast<int32_t>(inner), former.Size / 2))));

  auto join = [&](int32_t r, int32_t c) {
    if (!world.Gos[r][c].IsCapital) JoinRebel(world, r, c, i, j);
  };
  if (j + 1 <= world.M) join(i, j + 1);  // east, west, south, north
  if (j - 1 >= 1) join(i, j - 1);
  if (i + 1 <= world.N) join(i + 1, j);
  if (i - 1 >= 1) join(i - 1, j);

  if (scatter > 0) {
    const int32_t spread = static_cast<int32_t>(RoundSqrt(scatter));
    for (int32_t k = 0; k < scatter; ++k) {
      const int32_t col = DrawOnMap(rng, j, spread, world.M);
      const int32_t row = DrawOnMap(rng, i, spread, world.N);
      join(row, col);
    }
  }

  // The rebel still points at its former capital here, so the line names it.
  log.Revolt(former.Name, rebel.Name, i, j);
  if (&former != &rebel) --former.Size;
  rebel.CapRow = i;
  rebel.CapCol = j;
  world.RevoltFlag = kSuspended;
}

}  // namespace

void JoinRebel(World& world, int32_t tr, int32_t tc, int32_t i, int32_t j) {
  Gostvo& city = world.Gos[tr][tc];
  Gostvo& rebel = world.Gos[i][j];
  --world.CapitalOf(city).Size;
  city.ColorR = rebel.ColorR;
  city.ColorG = rebel.ColorG;
  city.ColorB = rebel.ColorB;
  city.CapRow = i;
  city.CapCol = j;
  city.Name = rebel.Name;
  ++rebel.Size;
}

bool RevoltsSuspended(const World& world) { return world.RevoltFlag == kSuspended; }

void CheckRevolts(World& world, Rng& rng, EventLog& log) {
  const int32_t firstRow = std::max<int32_t>(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(world.N))), 1);
  for (int32_t i = firstRow; i <= world.N; ++i) {
    // The column draw is made for every visited row, revolts suspended or not.
    const int32_t firstCol = std::max<int32_t>(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(world.M))), 1);
    for (int32_t j = firstCol; j <= world.M; ++j) {
      if (world.RevoltFlag == kSuspended) continue;
      const Gostvo& city = world.Gos[i][j];
      if (city.IsCapital) continue;
      if (Discontented(world, rng, city)) Revolt(world, rng, log, i, j);
    }
  }
  if (rng.Random(101) > 98) world.RevoltFlag = 0;
}

}  // namespace virmal
