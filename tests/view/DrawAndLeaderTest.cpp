// The drawing and leader passes: what they change in the world and the log,
// and what they ask of the picture.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "support/Fixture.h"
#include "driver/RunTick.h"
#include "view/View.h"
#include "combat/Combat.h"
#include "world/Dump.h"
#include "world/Tally.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

using testing::Cp1251;
using testing::MakeWorld;
using testing::MemoryLog;

// Builds small worlds, runs one pass over them and compares the result with values worked out by
// hand. The canvas double stores each call it receives as plain data, so a test can check
// coordinates, colours and the order of calls without a real picture. The tables of cases feed one
// test body each: a row sets up the world, TallyWorld or ShowLeader runs, and the row also holds
// the expected answer. TallyWorld has to come before ShowLeader, which takes its result as an
// argument; tests about names alone pass an empty Tally and set BiggestName themselves.
struct CellCall {
  int32_t x1, y1, x2, y2;
  Rgb color;
  bool hatched;
};
struct NameCall {
  int32_t x, y;
  std::string name;
};

// Each callback appends its data to a list and one letter to `order`: c for a cell, n for a name,
// s for the status line. The lists show what was drawn, and the string shows how the kinds of call
// interleave, which separate lists would lose.
class RecordingCanvas : public MapCanvas {
 public:
  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override {
    cells.push_back({x1, y1, x2, y2, color, hatched});
    order += 'c';
  }
  void DrawName(int32_t x, int32_t y, const StateName& name) override {
    // The name is copied into an owned string, so the record stays valid whatever later happens to
    // the world.
    names.push_back({x, y, std::string(name.View())});
    order += 'n';
  }
  void ShowStatus(std::string_view text) override {
    statuses.emplace_back(text);
    order += 's';
  }
  std::vector<CellCall> cells;
  std::vector<NameCall> names;
  std::vector<std::string> statuses;
  std::string order;
};

// A state at (1,1) owning the cities in `cities`, Sizes to match.
void Annex(World& w, const std::vector<std::pair<int32_t, int32_t>>& cities) {
  for (auto [r, c] : cities) {
    Gostvo& g = w.Gos[r][c];
    g.IsCapital = false;
    g.CapRow = 1;
    g.CapCol = 1;
    g.Size = 0;
    g.Name = w.Gos[1][1].Name;
    // The sizes add up because MakeWorld gives every city Size 1: three annexed cities drop to 0
    // and (1,1) rises from 1 to 4, the whole of a 2 x 2 map.
    ++w.Gos[1][1].Size;
  }
}

TEST(ClearNegativeWarriors, SetsOnlyNegativeGarrisonsToZero) {
  auto world = MakeWorld(1, 4);
  // INT32_MIN is here because it has no positive counterpart in 32 bits, so a clearing step built
  // on negation would overflow on it. Zero and 7 must come through unchanged.
  const int32_t before[] = {-5, 0, 7, INT32_MIN};
  // Map columns count from 1 and the array from 0, hence c - 1.
  for (int32_t c = 1; c <= 4; ++c) world->Gos[1][c].Warriors = before[c - 1];
  world->Gos[1][5].Warriors = -3;  // outside the map: never touched
  ClearNegativeWarriors(*world);
  const int32_t after[] = {0, 0, 7, 0};
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(world->Gos[1][c].Warriors, after[c - 1]) << "column " << c;
  EXPECT_EQ(world->Gos[1][5].Warriors, -3);
}

TEST(DrawMap, OnlyDraws) {
  auto world = MakeWorld(2, 2);
  // A negative garrison is what ClearNegativeWarriors would change, so it shows that drawing does
  // not do that step as well.
  world->Gos[1][1].Warriors = -5;
  const World before = *world;
  RecordingCanvas canvas;
  DrawMap(*world, &canvas);
  DrawMap(*world, nullptr);
  EXPECT_EQ(FormatDump(*world, 0), FormatDump(before, 0));
  EXPECT_TRUE(world->BiggestName == before.BiggestName);
  EXPECT_EQ(canvas.cells.size(), 4u);
}

// One row for TallyEnd. The label doubles as the test's name, so it must be unique in the suite
// and keep to letters and digits.
struct EndCase {
  const char* label;
  int32_t n, m;
  std::vector<std::pair<int32_t, int32_t>> annexed;
  int32_t extraSize;  // added to the Size of (n, m), which need not be a capital
  bool over;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of the type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const EndCase& p, std::ostream* os) { *os << p.label; }

class TallyEnd : public ::testing::TestWithParam<EndCase> {};

// The test for the end is equality with n * m, not "at least". In NonCapitalWithWholeMapSize the
// annexed (2,2) holds 0 + 4 = 4 = 2 * 2, so the run is over; in SizeAboveTheMap the free (2,2)
// holds 1 + 4 = 5 and the run goes on.
TEST_P(TallyEnd, RunEndsWhenACitysSizeIsTheWholeMap) {
  const EndCase& e = GetParam();
  auto world = MakeWorld(e.n, e.m);
  Annex(*world, e.annexed);
  world->Gos[e.n][e.m].Size += e.extraSize;
  EXPECT_EQ(TallyWorld(*world).over, e.over);
}

INSTANTIATE_TEST_SUITE_P(
    Tally, TallyEnd,
    ::testing::Values(EndCase{"OneByOne", 1, 1, {}, 0, true},
                      EndCase{"OneStateOwnsAll", 2, 2, {{1, 2}, {2, 1}, {2, 2}}, 0, true},
                      EndCase{"AllButOne", 2, 2, {{1, 2}, {2, 1}}, 0, false},
                      // Every city is tested, capital or not.
                      EndCase{"NonCapitalWithWholeMapSize", 2, 2, {{2, 2}}, 4, true},
                      EndCase{"SizeAboveTheMap", 2, 2, {{1, 2}, {2, 1}}, 4, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DrawMap, CellRectanglesColoursAndHatch) {
  auto world = MakeWorld(2, 3);
  world->CellW = 64;
  world->CellH = 50;
  Annex(*world, {{2, 3}});
  world->Gos[2][3].ColorR = 255;
  world->Gos[2][2].ColorB = 255;
  world->Gos[1][2].ColorR = 12;
  world->Gos[1][2].ColorG = 34;
  world->Gos[1][2].ColorB = 56;
  RecordingCanvas canvas;
  DrawMap(*world, &canvas);
  ASSERT_EQ(canvas.cells.size(), 6u);
  for (int32_t r = 1; r <= 2; ++r) {
    for (int32_t c = 1; c <= 3; ++c) {
      // The index holds DrawMap to row-major order: (2,3) must be call (2 - 1) * 3 + (3 - 1) = 5.
      const CellCall& cell = canvas.cells[(r - 1) * 3 + (c - 1)];
      SCOPED_TRACE("cell (" + std::to_string(r) + ", " + std::to_string(c) + ")");
      EXPECT_EQ(cell.x1, (c - 1) * 64);
      EXPECT_EQ(cell.y1, (r - 1) * 50);
      // The right and bottom edges are exclusive: x2 of one cell equals x1 of the next, so
      // neighbours meet without a gap or overlap.
      EXPECT_EQ(cell.x2, c * 64);
      EXPECT_EQ(cell.y2, r * 50);
      const Gostvo& g = world->Gos[r][c];
      // The colour is the city's own, not that of its capital: (2,3) belongs to (1,1) here and is
      // still drawn in its own red.
      EXPECT_EQ(cell.color.r, g.ColorR);
      EXPECT_EQ(cell.color.g, g.ColorG);
      EXPECT_EQ(cell.color.b, g.ColorB);
      EXPECT_EQ(cell.hatched, g.IsCapital);
    }
  }
  // Row 2, column 3 covers x 128..191 and y 50..99: pure red, solid.
  const CellCall& red = canvas.cells[5];
  EXPECT_EQ(red.x1, 128);
  EXPECT_EQ(red.x2, 192);
  EXPECT_EQ(red.y1, 50);
  EXPECT_EQ(red.y2, 100);
  EXPECT_FALSE(red.hatched);
  EXPECT_EQ(canvas.cells[4].color.b, 255);
  EXPECT_TRUE(canvas.cells[4].hatched);
}

struct LeaderCase {
  const char* label;
  int32_t n, m;
  std::vector<std::pair<int32_t, int32_t>> nonCapitals;
  // Pairs of ((row, column), size). Cities not listed have Size 0 in the test.
  std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> sizes;
  const char* leader;  // expected BiggestName
  int32_t leaderSize;
};
void PrintTo(const LeaderCase& p, std::ostream* os) { *os << p.label; }

class LeaderStep : public ::testing::TestWithParam<LeaderCase> {};

// A later capital replaces the leader when its Size is equal or greater. With 7 at (2,1), 7 at
// (5,1) and 3 at (6,1), the scan takes a21, moves on to a51 at the tie and keeps it past the 3.
TEST_P(LeaderStep, LastOfTheLargestCapitalsInRowMajorOrderLeads) {
  const LeaderCase& l = GetParam();
  auto world = MakeWorld(l.n, l.m);
  // MakeWorld's own sizes are wiped first, so that the sizes in the row alone decide the leader.
  for (int32_t r = 1; r <= l.n; ++r) {
    for (int32_t c = 1; c <= l.m; ++c) world->Gos[r][c].Size = 0;
  }
  for (auto [r, c] : l.nonCapitals) world->Gos[r][c].IsCapital = false;
  for (auto [pos, size] : l.sizes) world->Gos[pos.first][pos.second].Size = size;
  // A name that no city has, so a leader that was not replaced can be told from one that was
  // found.
  world->BiggestName = StateName::From("old");
  const Tally tally = TallyWorld(*world);
  MemoryLog log;
  ShowLeader(*world, tally, log, nullptr);
  EXPECT_EQ(std::string(world->BiggestName.View()), l.leader);
  EXPECT_EQ(tally.leaderSize, l.leaderSize);
}

INSTANTIATE_TEST_SUITE_P(
    ShowLeader, LeaderStep,
    ::testing::Values(
        LeaderCase{"LowerRowWinsATie", 6, 1, {}, {{{2, 1}, 7}, {{5, 1}, 7}, {{6, 1}, 3}}, "a51", 7},
        LeaderCase{"RightmostWinsATieInARow", 1, 4, {}, {{{1, 2}, 7}, {{1, 3}, 7}}, "a13", 7},
        LeaderCase{"NonCapitalNeverLeads", 1, 3, {{1, 3}}, {{{1, 1}, 2}, {{1, 3}, 9}}, "a11", 2},
        // LeaderSize starts at 0: a capital of Size 0 still qualifies.
        LeaderCase{"EveryCapitalOfSizeZeroTheLastLeads", 2, 2, {}, {}, "a22", 0},
        // Without a capital the name stays what the last tick left.
        LeaderCase{"NoCapitalKeepsTheName", 1, 2, {{1, 1}, {1, 2}}, {{{1, 1}, 2}}, "old", 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Builds the expected log line in the log's bytes. The two names must already be in code page
// 1251, since only the fixed text is converted here; plain ASCII names are the same in both
// encodings.
std::string LeaderLine(const std::string& biggest, const std::string& previous) {
  return Cp1251("=========== ") + biggest + Cp1251(" становится самым большим государством, вместо ") + previous +
         Cp1251("! ===========") + "\r\n";
}

TEST(ShowLeader, FirstTickLogsTheLeaderWithAnEmptyPreviousName) {
  auto world = MakeWorld(1, 1);
  world->BiggestName = testing::NameOf("Русь");
  MemoryLog log;
  RecordingCanvas canvas;
  ShowLeader(*world, Tally{}, log, &canvas);
  EXPECT_EQ(log.Text(), LeaderLine(Cp1251("Русь"), ""));
  // The previous name catches up within the same call, so a next tick with the same leader has
  // nothing to log.
  EXPECT_TRUE(world->PrevBiggestName == world->BiggestName);
  ASSERT_EQ(canvas.statuses.size(), 1u);
  EXPECT_EQ(canvas.statuses[0], Cp1251("The biggest is : Русь") + std::string(11, ' '));
}

struct NameChange {
  const char* label;
  const char* previous;
  const char* biggest;
  bool logged;
};
void PrintTo(const NameChange& p, std::ostream* os) { *os << p.label; }

class ShowLeaderChange : public ::testing::TestWithParam<NameChange> {};

// Runs every row with and without a canvas, because the log and the stored names must not depend
// on whether anything is drawn.
TEST_P(ShowLeaderChange, LogsOnlyWhenTheNameDiffers) {
  const NameChange& p = GetParam();
  for (bool drawn : {false, true}) {
    // The world is made anew for each pass: ShowLeader overwrites PrevBiggestName, so a second
    // call on the same world would find equal names and log nothing.
    auto world = MakeWorld(1, 2);
    world->PrevBiggestName = StateName::From(p.previous);
    world->BiggestName = StateName::From(p.biggest);
    MemoryLog log;
    RecordingCanvas canvas;
    ShowLeader(*world, Tally{}, log, drawn ? &canvas : nullptr);
    EXPECT_EQ(log.Text(), p.logged ? LeaderLine(p.biggest, p.previous) : "");
    EXPECT_EQ(std::string(world->PrevBiggestName.View()), p.biggest);
    EXPECT_EQ(std::string(world->BiggestName.View()), p.biggest);
    if (drawn) {
      ASSERT_EQ(canvas.statuses.size(), 1u);
      // The status line is expected in every row, also where the leader is unchanged and the log
      // stays empty.
      EXPECT_EQ(canvas.statuses[0], "The biggest is : " + std::string(p.biggest) + "           ");
    }
  }
}

// PrefixDiffers catches a comparison that stops at the end of the shorter name, and OneByteDiffers
// one that misses the last byte.
INSTANTIATE_TEST_SUITE_P(ShowLeader, ShowLeaderChange,
                         ::testing::Values(NameChange{"SameNameNoLine", "abcd", "abcd", false},
                                           NameChange{"NewLeader", "abcd", "wxyz", true},
                                           NameChange{"OneByteDiffers", "abcd", "abce", true},
                                           NameChange{"PrefixDiffers", "abc", "abcd", true},
                                           NameChange{"GhostLeads", "abcd", "GHOST", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ShowLeader, NamesCapitalsAtAQuarterOfTheirCell) {
  auto world = MakeWorld(2, 3);
  world->CellW = 64;
  world->CellH = 50;
  world->Gos[1][2].IsCapital = false;  // non-capitals get no name
  RecordingCanvas canvas;
  MemoryLog log;
  ShowLeader(*world, Tally{}, log, &canvas);
  ASSERT_EQ(canvas.names.size(), 5u);
  EXPECT_EQ(canvas.order, "snnnnn");  // the status line before the names
  const NameCall& last = canvas.names.back();  // row 2, column 3
  // x is (3 - 1) * 64 + 64 / 4 = 144 and y is (2 - 1) * 50 + 50 / 4 = 62.
  EXPECT_EQ(last.x, 144);
  EXPECT_EQ(last.y, 62);
  EXPECT_EQ(last.name, "a23");
  EXPECT_EQ(canvas.names[1].name, "a13");
  EXPECT_EQ(canvas.names[1].x, 128 + 16);
  EXPECT_EQ(canvas.names[1].y, 12);

  // Sizes that do not divide by 4 fix the rounding: 45 / 4 gives 11 and 35 / 4 gives 8, both cut
  // down.
  world->CellW = 45;
  world->CellH = 35;
  RecordingCanvas small;
  ShowLeader(*world, Tally{}, log, &small);
  ASSERT_FALSE(small.names.empty());
  EXPECT_EQ(small.names[0].x, 11);
  EXPECT_EQ(small.names[0].y, 8);
}

TEST(RunTick, OneByOneMapEndsInItsFirstTickAfterDrawingEverything) {
  auto world = std::make_unique<World>();
  world->N = 1;
  world->M = 1;
  world->CellW = 40;
  world->CellH = 30;
  Rng rng(12345);
  GenerateWorld(*world, rng);
  MemoryLog log;
  RecordingCanvas canvas;
  const TickResult result = RunTick(*world, rng, log, &canvas);
  EXPECT_TRUE(result.GameOver);
  EXPECT_EQ(result.LeaderSize, 1);
  // The end of the game does not cut the tick short: the cell comes first, then the status line
  // and the capital's name.
  EXPECT_EQ(canvas.order, "csn");
  const std::string name(world->Gos[1][1].Name.View());
  EXPECT_EQ(canvas.statuses[0], "The biggest is : " + name + "           ");
  // The first tick names its leader against the empty name of program start.
  const std::string text = log.Text();
  // Guards the subtraction below, which is unsigned and would wrap round if the log were shorter
  // than the line.
  ASSERT_GE(text.size(), LeaderLine(name, "").size());
  // Only the end of the log is compared, which leaves room for other lines the tick may write
  // before the leader's.
  EXPECT_EQ(text.substr(text.size() - LeaderLine(name, "").size()), LeaderLine(name, ""));
}

}  // namespace
}  // namespace virmal
