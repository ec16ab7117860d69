// Revolts: the scan and its draws, the revolt test, the new state, its
// neighbours and scatter, the log line and the size bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "politics/Politics.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Cp1251;
using testing::MakeWorld;
using testing::MemoryLog;

using Pos = std::pair<int32_t, int32_t>;  // row, column

// What one call of CheckRevolts should do, replayed from the rules on a copy of
// the generator. It needs the world only as it is before the call.
struct Prediction {
  std::optional<Pos> rebel;
  Pos former{};
  StateName name;
  int32_t colour[3] = {};
  uint32_t scatter = 0;
  std::vector<Pos> neighbours;  // on the map, in the order east, west, south, north
  std::vector<Pos> hits;        // scatter landings, capitals included
  int redraws = 0;
  bool rearmed = false;
  uint32_t rngAfter = 0;
  int32_t flagAfter = 0;
};

Prediction Predict(const World& w, Rng rng) {
  Prediction p;
  const int32_t firstRow = std::max<int32_t>(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(w.N))), 1);
  for (int32_t i = firstRow; i <= w.N; ++i) {
    const int32_t firstCol = std::max<int32_t>(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(w.M))), 1);
    for (int32_t j = firstCol; j <= w.M; ++j) {
      if (w.RevoltFlag == -1 || p.rebel) continue;
      const Gostvo& g = w.Gos[i][j];
      if (g.IsCapital) continue;
      const Gostvo& c = w.Gos[g.CapRow][g.CapCol];
      long double share = static_cast<long double>(c.Size) / static_cast<long double>(w.N * w.M);
      share = share * 50;
      const int64_t bound = c.TaxRate + std::llrint(share);
      if (rng.Random(static_cast<uint32_t>(bound)) <= 55) continue;

      p.rebel = Pos{i, j};
      p.former = Pos{g.CapRow, g.CapCol};
      p.name.size = 4;
      for (int k = 0; k < 4; ++k) p.name.bytes[k] = static_cast<char>(166 + rng.Random(90));
      for (int32_t& v : p.colour) v = static_cast<int32_t>(rng.Random(256));
      // A root revolting against itself has already restarted its Size at 1.
      const int32_t formerSize = p.former == Pos{i, j} ? 1 : c.Size;
      const uint32_t inner = rng.Random(static_cast<uint32_t>(formerSize / 3));
      p.scatter = rng.Random(inner + static_cast<uint32_t>(formerSize / 2));
      for (Pos n : {Pos{i, j + 1}, Pos{i, j - 1}, Pos{i + 1, j}, Pos{i - 1, j}}) {
        if (n.first >= 1 && n.first <= w.N && n.second >= 1 && n.second <= w.M) p.neighbours.push_back(n);
      }
      if (p.scatter > 0) {
        const int32_t spread = static_cast<int32_t>(std::llrint(std::sqrt(static_cast<long double>(p.scatter))));
        auto draw = [&](int32_t centre, int32_t limit) {
          for (;;) {
            const int32_t v = centre + static_cast<int32_t>(rng.Random(static_cast<uint32_t>(spread))) - spread / 2;
            if (v >= 1 && v <= limit) return v;
            ++p.redraws;
          }
        };
        for (uint32_t k = 0; k < p.scatter; ++k) {
          const int32_t col = draw(j, w.M);
          const int32_t row = draw(i, w.N);
          p.hits.push_back(Pos{row, col});
        }
      }
    }
  }
  p.rearmed = rng.Random(101) > 98;
  p.flagAfter = p.rearmed ? 0 : (p.rebel ? -1 : w.RevoltFlag);
  p.rngAfter = rng.State();
  return p;
}

// The cities that change sides: non-capital neighbours and scatter landings, once each.
std::set<Pos> Joined(const World& before, const Prediction& p) {
  std::set<Pos> joined;
  for (const auto& list : {p.neighbours, p.hits}) {
    for (Pos q : list) {
      if (q != *p.rebel && !before.Gos[q.first][q.second].IsCapital) joined.insert(q);
    }
  }
  return joined;
}

std::string RevoltLine(const StateName& former, const StateName& rebel, Pos at) {
  return Cp1251("*********** Недовольные жители ") + std::string(former.View()) + Cp1251(" основали своё гос-во ") +
         std::string(rebel.View()) + Cp1251(" со столицей в ") + std::to_string(at.first) + " " +
         std::to_string(at.second) + " ***********\r\n";
}

bool SameExceptSize(const Gostvo& a, const Gostvo& b) {
  return a.Name == b.Name && a.IsCapital == b.IsCapital && a.CapCol == b.CapCol && a.CapRow == b.CapRow &&
         a.Fortress == b.Fortress && a.Warriors == b.Warriors && a.Gold == b.Gold && a.Food == b.Food &&
         a.GoldRate == b.GoldRate && a.FoodRate == b.FoodRate && a.ColorR == b.ColorR && a.ColorG == b.ColorG &&
         a.ColorB == b.ColorB && a.TaxRate == b.TaxRate;
}

// Compares one finished call with its prediction, cell by cell.
void ExpectCall(const World& before, const World& after, const Prediction& p, uint32_t rngAfter,
                const std::string& logText) {
  EXPECT_EQ(rngAfter, p.rngAfter) << "the call made other draws than the rules give";
  EXPECT_EQ(after.RevoltFlag, p.flagAfter);
  if (!p.rebel) {
    EXPECT_EQ(logText, "");
    for (int32_t r = 1; r <= before.N; ++r) {
      for (int32_t c = 1; c <= before.M; ++c) {
        EXPECT_TRUE(SameExceptSize(before.Gos[r][c], after.Gos[r][c])) << "(" << r << ", " << c << ") changed";
        EXPECT_EQ(before.Gos[r][c].Size, after.Gos[r][c].Size);
      }
    }
    return;
  }
  const auto [i, j] = *p.rebel;
  const bool self = p.former == *p.rebel;
  const Gostvo& rebel = after.Gos[i][j];
  const Gostvo& was = before.Gos[i][j];
  EXPECT_TRUE(rebel.IsCapital);
  EXPECT_TRUE(rebel.Name == p.name);
  EXPECT_EQ(rebel.CapRow, i);
  EXPECT_EQ(rebel.CapCol, j);
  EXPECT_EQ(rebel.ColorR, p.colour[0]);
  EXPECT_EQ(rebel.ColorG, p.colour[1]);
  EXPECT_EQ(rebel.ColorB, p.colour[2]);
  // Stocks, rates and the tax rate stay: the rebel's TaxRate is the new state's.
  EXPECT_EQ(rebel.Fortress, was.Fortress);
  EXPECT_EQ(rebel.Warriors, was.Warriors);
  EXPECT_EQ(rebel.Gold, was.Gold);
  EXPECT_EQ(rebel.Food, was.Food);
  EXPECT_EQ(rebel.TaxRate, was.TaxRate);

  const std::set<Pos> joined = Joined(before, p);
  for (int32_t r = 1; r <= before.N; ++r) {
    for (int32_t c = 1; c <= before.M; ++c) {
      if (Pos{r, c} == *p.rebel) continue;
      SCOPED_TRACE("city (" + std::to_string(r) + ", " + std::to_string(c) + ")");
      const Gostvo& g = after.Gos[r][c];
      if (!joined.count({r, c})) {
        EXPECT_TRUE(SameExceptSize(before.Gos[r][c], g));
        continue;
      }
      Gostvo expected = before.Gos[r][c];
      expected.Name = p.name;
      expected.CapRow = i;
      expected.CapCol = j;
      expected.ColorR = p.colour[0];
      expected.ColorG = p.colour[1];
      expected.ColorB = p.colour[2];
      EXPECT_TRUE(SameExceptSize(expected, g));
    }
  }

  // Every Size again counts the cities pointing at it; a self-rebel counts only
  // itself and the cities that came to it from elsewhere.
  for (int32_t r = 1; r <= before.N; ++r) {
    for (int32_t c = 1; c <= before.M; ++c) {
      int32_t expected = before.Gos[r][c].Size;
      int32_t cameFromElsewhere = 0;
      for (Pos q : joined) {
        const Gostvo& old = before.Gos[q.first][q.second];
        if (old.CapRow == r && old.CapCol == c) --expected;
        if (old.CapRow != i || old.CapCol != j) ++cameFromElsewhere;
      }
      if (Pos{r, c} == *p.rebel) {
        expected = 1 + cameFromElsewhere;
      } else if (Pos{r, c} == p.former) {
        --expected;  // the rebel no longer counts for it
      }
      EXPECT_EQ(after.Gos[r][c].Size, expected) << "Size of (" << r << ", " << c << ")";
    }
  }
  // The line reads the former capital's name when it is written, after the joins:
  // a former capital that was an unflagged root may have joined the rebel by then.
  const bool formerJoined = joined.count(p.former) > 0;
  const StateName formerName = self || formerJoined ? p.name : before.Gos[p.former.first][p.former.second].Name;
  EXPECT_EQ(logText, RevoltLine(formerName, p.name, *p.rebel));
}

struct Called {
  std::unique_ptr<World> after;
  uint32_t rngAfter = 0;
  std::string log;
};

// Runs one call on a copy of `before` in `out`, whose world is reused from call to call.
void CallInto(Called& out, const World& before, uint32_t seed) {
  if (!out.after) out.after = std::make_unique<World>();
  *out.after = before;
  Rng rng(seed);
  MemoryLog log;
  CheckRevolts(*out.after, rng, log);
  out.rngAfter = rng.State();
  out.log = log.Text();
}

Called Call(const World& before, uint32_t seed) {
  Called out;
  CallInto(out, before, seed);
  return out;
}

// Points `cells` at the capital `cap` and sets the counts to match.
void Annex(World& w, Pos cap, const std::vector<Pos>& cells) {
  for (Pos q : cells) {
    Gostvo& g = w.Gos[q.first][q.second];
    Gostvo& old = w.Gos[g.CapRow][g.CapCol];
    --old.Size;
    g.IsCapital = false;
    g.CapRow = cap.first;
    g.CapCol = cap.second;
    g.Name = w.Gos[cap.first][cap.second].Name;
    g.ColorR = w.Gos[cap.first][cap.second].ColorR;
    g.ColorG = w.Gos[cap.first][cap.second].ColorG;
    g.ColorB = w.Gos[cap.first][cap.second].ColorB;
    ++w.Gos[cap.first][cap.second].Size;
  }
}

std::vector<Pos> AllBut(const World& w, const std::vector<Pos>& except) {
  std::vector<Pos> cells;
  for (int32_t r = 1; r <= w.N; ++r) {
    for (int32_t c = 1; c <= w.M; ++c) {
      if (std::find(except.begin(), except.end(), Pos{r, c}) == except.end()) cells.push_back({r, c});
    }
  }
  return cells;
}

void Distinguish(World& w) {
  for (int32_t r = 1; r <= w.N; ++r) {
    for (int32_t c = 1; c <= w.M; ++c) {
      Gostvo& g = w.Gos[r][c];
      g.ColorR = (r * 37) % 256;
      g.ColorG = (c * 53) % 256;
      g.ColorB = (r * c) % 256;
      g.Gold = 1000 + r;
      g.Food = 2000 + c;
      g.Warriors = 10 * r + c;
      g.Fortress = r % 3;
      g.TaxRate = 100;
    }
  }
}

// A 5 x 5 map: a big state round its capital (3,3), a small one at (5,5), a
// lone capital at (1,5).
std::unique_ptr<World> BigAndSmallStates() {
  auto w = MakeWorld(5, 5);
  Distinguish(*w);
  Annex(*w, {5, 5}, {{5, 4}, {4, 5}});
  Annex(*w, {3, 3}, AllBut(*w, {{3, 3}, {5, 5}, {5, 4}, {4, 5}, {1, 5}}));
  return w;
}

// One state owning a strip, to put rebels against the border.
std::unique_ptr<World> Strip(int32_t n, int32_t m) {
  auto w = MakeWorld(n, m);
  Distinguish(*w);
  Annex(*w, {1, 1}, AllBut(*w, {{1, 1}}));
  return w;
}

// A non-capital root (left so by a cycle) with a city next to it and one further away.
std::unique_ptr<World> UnflaggedRoot() {
  auto w = MakeWorld(2, 3);
  Distinguish(*w);
  Annex(*w, {1, 1}, {{1, 2}, {2, 3}});
  w->Gos[1][1].IsCapital = false;
  return w;
}

using WorldMaker = std::function<std::unique_ptr<World>()>;

struct RevoltWorld {
  const char* label;
  WorldMaker make;
};
void PrintTo(const RevoltWorld& p, std::ostream* os) { *os << p.label; }

class RevoltAgainstRules : public ::testing::TestWithParam<RevoltWorld> {};

TEST_P(RevoltAgainstRules, EveryCallDoesWhatTheRulesGive) {
  const auto before = GetParam().make();
  int revolts = 0;
  Called got;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Prediction p = Predict(*before, Rng(seed));
    CallInto(got, *before, seed);
    ExpectCall(*before, *got.after, p, got.rngAfter, got.log);
    if (p.rebel) ++revolts;
    if (HasFailure()) return;
  }
  EXPECT_GT(revolts, 0);
}

INSTANTIATE_TEST_SUITE_P(CheckRevolts, RevoltAgainstRules,
                         ::testing::Values(RevoltWorld{"BigAndSmallStates", BigAndSmallStates},
                                           RevoltWorld{"Strip1x9", [] { return Strip(1, 9); }},
                                           RevoltWorld{"Strip9x1", [] { return Strip(9, 1); }},
                                           RevoltWorld{"Square4x4", [] { return Strip(4, 4); }},
                                           RevoltWorld{"UnflaggedRoot", UnflaggedRoot}),
                         [](const auto& info) { return std::string(info.param.label); });

// The first seed whose predicted call has `wanted`, run for real and checked.
struct Found {
  uint32_t seed = 0;
  Prediction p;
  Called got;
};

std::optional<Found> FindCall(const World& before, const std::function<bool(const Prediction&)>& wanted) {
  for (uint32_t seed = 0; seed < 20000; ++seed) {
    Prediction p = Predict(before, Rng(seed));
    if (!wanted(p)) continue;
    Found f{seed, std::move(p), Call(before, seed)};
    ExpectCall(before, *f.got.after, f.p, f.got.rngAfter, f.got.log);
    return f;
  }
  return std::nullopt;
}

TEST(CheckRevolts, SuspendedScanStillMakesEveryRowAndColumnDraw) {
  const auto before = BigAndSmallStates();
  before->RevoltFlag = -1;
  int rearmed = 0;
  Called got;
  for (uint32_t seed = 0; seed < 500; ++seed) {
    Rng probe(seed);
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(probe.Random(5)), 1);
    for (int32_t row = first; row <= 5; ++row) probe.Random(5);
    const bool rearm = probe.Random(101) > 98;
    CallInto(got, *before, seed);
    ASSERT_EQ(got.rngAfter, probe.State()) << "seed " << seed;
    EXPECT_EQ(got.after->RevoltFlag, rearm ? 0 : -1) << "seed " << seed;
    EXPECT_EQ(got.log, "");
    rearmed += rearm;
  }
  EXPECT_GT(rearmed, 0);
}

TEST(CheckRevolts, WholeMapStateWithTaxRate6NeverRevolts) {
  // Share 50 and TaxRate 6: bound 56, and Random(56) never exceeds 55.
  auto before = Strip(3, 3);
  before->Gos[1][1].TaxRate = 6;
  Called got;
  for (uint32_t seed = 0; seed < 1000; ++seed) {
    const Prediction p = Predict(*before, Rng(seed));
    CallInto(got, *before, seed);
    ASSERT_FALSE(p.rebel);
    ASSERT_EQ(got.log, "") << "seed " << seed;
    ASSERT_EQ(got.rngAfter, p.rngAfter) << "a visited city must still make its draw, seed " << seed;
  }
  before->Gos[1][1].TaxRate = 7;
  EXPECT_TRUE(FindCall(*before, [](const Prediction& p) { return p.rebel.has_value(); }))
      << "bound 57 revolts now and then";
}

// A lone candidate at (N, M), the last cell of the scan, in a state of Size 2.
struct Bound {
  const char* label;
  int32_t n, m, tax;
  uint32_t bound;  // TaxRate + Round(Size / (N * M) * 50)
};
void PrintTo(const Bound& p, std::ostream* os) { *os << p.label; }

class RevoltBound : public ::testing::TestWithParam<Bound> {};

TEST_P(RevoltBound, CandidateRevoltsExactlyWhenItsDrawExceeds55) {
  const Bound& b = GetParam();
  auto before = MakeWorld(b.n, b.m);
  Distinguish(*before);
  Annex(*before, {1, 1}, {{b.n, b.m}});
  before->Gos[1][1].TaxRate = b.tax;
  int revolts = 0;
  Called got;
  for (uint32_t seed = 0; seed < 1500; ++seed) {
    Rng probe(seed);
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(probe.Random(static_cast<uint32_t>(b.n))), 1);
    for (int32_t row = first; row <= b.n; ++row) probe.Random(static_cast<uint32_t>(b.m));
    const bool predicted = probe.Random(b.bound) > 55;
    CallInto(got, *before, seed);
    ASSERT_EQ(got.after->Gos[b.n][b.m].IsCapital, predicted) << "seed " << seed;
    revolts += predicted;
  }
  if (b.bound <= 56) {
    EXPECT_EQ(revolts, 0);
  } else {
    EXPECT_GT(revolts, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CheckRevolts, RevoltBound,
    ::testing::Values(
        // 2 / 8 * 50 = 12.5, a tie that rounds to even: 44 + 12 = 56.
        Bound{"ShareTieRoundsToEven", 1, 8, 44, 56},
        // 2 / 6 * 50 = 16.67 rounds to 17, where Size * 50 div (N * M) would give 16.
        Bound{"ShareIsRoundedNotTruncated", 1, 6, 40, 57},
        // 2 / 202 * 50 = 0.495 rounds to 0: TaxRate 100 alone, chance 44 in 100.
        Bound{"TaxRate100ShareZero", 2, 101, 100, 100},
        // Bound 0: Random(0) is 0 and still a draw.
        Bound{"ZeroBound", 2, 101, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

struct SmallState {
  const char* label;
  std::vector<Pos> cities;  // the state of capital (1,1) besides the rebel (2,3)
  bool scatter;             // X may be above 0
};
void PrintTo(const SmallState& p, std::ostream* os) { *os << p.label; }

class RevoltOfSmallState : public ::testing::TestWithParam<SmallState> {};

TEST_P(RevoltOfSmallState, ScatterCountFollowsTheFormerCapitalsSize) {
  auto before = MakeWorld(2, 3);
  Distinguish(*before);
  std::vector<Pos> cities = GetParam().cities;
  cities.push_back({2, 3});
  Annex(*before, {1, 1}, cities);
  const auto found = FindCall(*before, [&](const Prediction& p) {
    return p.rebel == Pos{2, 3} && (!GetParam().scatter || p.scatter > 0);
  });
  ASSERT_TRUE(found);
  if (!GetParam().scatter) {
    EXPECT_EQ(found->p.scatter, 0u);
  }
  // Attempts of X = 1 or 2 land on the rebel and do nothing.
  for (Pos q : found->p.hits) EXPECT_EQ(q, (Pos{2, 3}));
  EXPECT_EQ(found->got.after->Gos[1][1].Size, static_cast<int32_t>(cities.size()));
}

INSTANTIATE_TEST_SUITE_P(CheckRevolts, RevoltOfSmallState,
                         ::testing::Values(SmallState{"Size2", {}, false}, SmallState{"Size3", {{1, 2}}, false},
                                           SmallState{"Size4", {{1, 2}, {2, 1}}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CheckRevolts, RebelOnTheBorderSkipsOffMapNeighboursAndRedrawsTheScatter) {
  const auto before = Strip(1, 9);
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel && p.redraws > 0; });
  ASSERT_TRUE(found);
  EXPECT_LE(found->p.neighbours.size(), 2u);
  for (Pos q : found->p.hits) EXPECT_EQ(q.first, 1);
}

TEST(CheckRevolts, CapitalNeighboursStayAndForeignNeighboursJoin) {
  const auto before = BigAndSmallStates();
  // (4,4) borders the capital (3,3) to the north and (5,4), (4,5) of the small state.
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel == Pos{4, 4}; });
  ASSERT_TRUE(found);
  const World& after = *found->got.after;
  EXPECT_TRUE(SameExceptSize(after.Gos[3][3], before->Gos[3][3]));
  for (Pos q : {Pos{5, 4}, Pos{4, 5}}) {
    EXPECT_EQ(after.Gos[q.first][q.second].CapRow, 4);
    EXPECT_EQ(after.Gos[q.first][q.second].CapCol, 4);
  }
  EXPECT_EQ(after.Gos[5][5].Size, 1);
  EXPECT_TRUE(after.Gos[5][5].IsCapital);
}

TEST(CheckRevolts, CityHitTwiceCountsOnce) {
  const auto before = Strip(4, 4);
  const auto found = FindCall(*before, [&](const Prediction& p) {
    if (!p.rebel) return false;
    std::vector<Pos> all = p.neighbours;
    all.insert(all.end(), p.hits.begin(), p.hits.end());
    std::set<Pos> seen;
    for (Pos q : all) {
      if (q != *p.rebel && !before->Gos[q.first][q.second].IsCapital && !seen.insert(q).second) return true;
    }
    return false;
  });
  ASSERT_TRUE(found);
  const std::set<Pos> joined = Joined(*before, found->p);
  const auto [i, j] = *found->p.rebel;
  EXPECT_EQ(found->got.after->Gos[i][j].Size, 1 + static_cast<int32_t>(joined.size()));
  EXPECT_EQ(found->got.after->Gos[1][1].Size, 16 - 1 - static_cast<int32_t>(joined.size()));
}

TEST(CheckRevolts, UnflaggedRootRevoltsAgainstItself) {
  const auto before = UnflaggedRoot();
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel == Pos{1, 1}; });
  ASSERT_TRUE(found);
  const World& after = *found->got.after;
  EXPECT_EQ(found->p.scatter, 0u);
  // (1,2) joins from its own state: the Size goes down and up again.
  EXPECT_EQ(after.Gos[1][1].Size, 1);
  EXPECT_TRUE(after.Gos[1][2].Name == after.Gos[1][1].Name);
  // (2,3) still points at the rebel with its old name and colour.
  EXPECT_TRUE(after.Gos[2][3].Name == before->Gos[2][3].Name);
  EXPECT_EQ(after.Gos[2][3].ColorR, before->Gos[2][3].ColorR);
  EXPECT_EQ(found->got.log, RevoltLine(after.Gos[1][1].Name, after.Gos[1][1].Name, {1, 1}));
}

TEST(CheckRevolts, UnflaggedFormerCapitalNextToTheRebelJoinsIt) {
  // (1,2) revolts against the unflagged root (1,1), its western neighbour, which
  // is no capital and so goes over to the rebel before the line is written.
  const auto before = UnflaggedRoot();
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel == Pos{1, 2}; });
  ASSERT_TRUE(found);
  const World& after = *found->got.after;
  const StateName& rebelName = after.Gos[1][2].Name;
  EXPECT_EQ(after.Gos[1][1].CapRow, 1);
  EXPECT_EQ(after.Gos[1][1].CapCol, 2);
  EXPECT_TRUE(after.Gos[1][1].Name == rebelName);
  EXPECT_EQ(found->got.log, RevoltLine(rebelName, rebelName, {1, 2}));
  // Left once by its join and once more by the rebel: 3 - 2.
  EXPECT_EQ(after.Gos[1][1].Size, 1);
  // (2,3) still points at (1,1), no longer a root, until the next recount.
  EXPECT_EQ(after.Gos[2][3].CapRow, 1);
  EXPECT_EQ(after.Gos[2][3].CapCol, 1);
}

TEST(CheckRevolts, RevoltAndRearmingInOneCallLeaveRevoltsArmed) {
  const auto before = BigAndSmallStates();
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel && p.rearmed; });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->got.after->RevoltFlag, 0);
}

TEST(CheckRevolts, RebelAboveTheLastRowLeavesLaterRowsDrawing) {
  const auto before = BigAndSmallStates();
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel && p.rebel->first <= 2; });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->got.after->RevoltFlag, found->p.rearmed ? 0 : -1);
}

TEST(CheckRevolts, LogLineBytes) {
  auto before = MakeWorld(1, 2);
  Annex(*before, {1, 1}, {{1, 2}});
  before->Gos[1][1].Name = testing::NameOf("Русь");
  before->Gos[1][1].TaxRate = 100;
  const auto found = FindCall(*before, [](const Prediction& p) { return p.rebel.has_value(); });
  ASSERT_TRUE(found);
  const std::string expected = Cp1251("*********** Недовольные жители Русь основали своё гос-во ") +
                               std::string(found->p.name.View()) + Cp1251(" со столицей в 1 2 ***********") + "\r\n";
  EXPECT_EQ(found->got.log, expected);
}

}  // namespace
}  // namespace virmal
