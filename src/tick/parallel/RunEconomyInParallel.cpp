// The economy pass shared by several threads, giving exactly the bytes of
// RunEconomy. A city's turn depends on the cities before it in only two ways,
// and both can be taken out of the order:
// - the draws: how many a city makes depends only on its first draw, on its
//   garrison and on its neighbours' states, none of which the pass changes;
// - the tribute it has received when it acts, which is a sum of increments
//   that wrap, so it can be summed apart from the arithmetic that makes them.
// So the other threads mark how many draws each city may make and work out
// every city's income, block of rows by block. The calling thread walks the
// map in row-major order behind them making only the draws, the one chain no
// thread can share, while another thread walks it summing the tribute. The
// other threads take the actions behind both walks, each city writing only
// its own cell, and add a city's tribute from the cities after it once the
// tribute walk has reached the end.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "tick/parallel/SharedEconomy.h"
#include "tick/parallel/TurnDraws.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

void MarkDraws(const World& world, EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) scratch.march[CellIndex(i, j)] = MarchOf(world, i, j);
  }
}

// Also keeps the size of each city's state as the pass found it, for the
// city's fortress: no Size changes before every income is made, but the
// caller's step in the last parts may clear them while later blocks still act.
void EarnIncome(const World& world, EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& city = world.Gos[i][j];
      const uint32_t k = CellIndex(i, j);
      const uint32_t capital = CellIndex(city.CapRow, city.CapCol);
      const int32_t stateSize = world.Gos[city.CapRow][city.CapCol].Size;
      scratch.stateSize[k] = stateSize;
      const Income income = ComputeIncome(world, i, j, stateSize);
      EconomyScratch::Walk& walk = scratch.walk[k];
      walk.tributeGold = income.TributeGold;
      walk.tributeFood = income.TributeFood;
      walk.capital = capital;
      scratch.ownGold[k] = income.OwnGold;
      scratch.ownFood[k] = income.OwnFood;
    }
  }
}

// The one chain no thread can share: the generator's state from city to
// city. The walk keeps the state at each city's turn, from which the city's
// draws are made again where it acts.
uint32_t WalkDraws(const World& world, uint32_t state, EconomyScratch& scratch, RowBlock rows) {
  const uint8_t* march = scratch.march.data();
  uint32_t* drawState = scratch.drawState.data();
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      drawState[k] = state;
      state = StateAfterTurn(state, march[k]);
    }
  }
  return state;
}

// The tribute each city holds when its turn comes, in row-major order.
void SumTribute(const World& world, EconomyScratch& scratch, RowBlock rows) {
  const EconomyScratch::Walk* walks = scratch.walk.data();
  EconomyScratch::Turn* turns = scratch.turns.data();
  uint32_t* gold = scratch.receivedGold.data();
  uint32_t* food = scratch.receivedFood.data();
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      const EconomyScratch::Walk& walk = walks[k];
      gold[walk.capital] += walk.tributeGold;
      food[walk.capital] += walk.tributeFood;
      turns[k].beforeGold = gold[k];
      turns[k].beforeFood = food[k];
    }
  }
}

// The cities of a part act in any order, so they go kind by kind: a loop over
// one kind of action has no branch on a random draw, and the processor can
// overlap the long division chains of consecutive cities.
// The cities that dispatch are kept row by row, for the combat pass too.
void TakeActions(World& world, EconomyScratch& scratch, RowBlock rows) {
  // Each list has room for every cell index of the part's rows.
  uint16_t* fortress = scratch.fortressCells.data() + CellIndex(rows.first, 0);
  uint16_t* recruit = scratch.recruitCells.data() + CellIndex(rows.first, 0);
  std::size_t fortresses = 0, recruits = 0;
  auto rowOf = [](uint16_t cell) { return static_cast<int32_t>(cell / kGridSide); };
  auto colOf = [](uint16_t cell) { return static_cast<int32_t>(cell % kGridSide); };

  for (int32_t i = rows.first; i <= rows.last; ++i) {
    uint8_t* dispatch = scratch.campaignCols.data() + CellIndex(i, 0);
    int32_t dispatches = 0;
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      const EconomyScratch::Turn& turn = scratch.turns[k];
      Gostvo& city = world.Gos[i][j];
      // As the city stands when its turn comes in row-major order.
      city.Food = WrapAdd(city.Food, turn.beforeFood + scratch.ownFood[k]);
      city.Gold = WrapAdd(city.Gold, turn.beforeGold + scratch.ownGold[k]);
      const auto cell = static_cast<uint16_t>(k);
      const uint32_t action = Rng::Scale(Rng::Next(scratch.drawState[k]), 3);
      fortress[fortresses] = cell;
      recruit[recruits] = cell;
      dispatch[dispatches] = static_cast<uint8_t>(j);
      fortresses += action == 1;
      recruits += action == 0;
      dispatches += action == 2 && scratch.march[k] == kMarches;
    }
    scratch.campaignsOnRow[static_cast<std::size_t>(i)] = dispatches;
  }
  // A fortress the city cannot afford turns into recruitment in the same turn.
  for (std::size_t n = 0; n < fortresses; ++n) {
    const int32_t i = rowOf(fortress[n]), j = colOf(fortress[n]);
    if (!BuildFortress(world, i, j, scratch.stateSize[fortress[n]])) recruit[recruits++] = fortress[n];
  }
  for (std::size_t n = 0; n < recruits; ++n) RecruitWarriors(world, rowOf(recruit[n]), colOf(recruit[n]));
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    const uint8_t* dispatch = scratch.campaignCols.data() + CellIndex(i, 0);
    for (int32_t n = 0; n < scratch.campaignsOnRow[static_cast<std::size_t>(i)]; ++n) {
      const int32_t j = dispatch[n];
      const uint32_t second = Rng::Next(Rng::Next(scratch.drawState[CellIndex(i, j)]));
      const int direction = static_cast<int>(Rng::Scale(second, 4));
      int32_t r = 0, c = 0;
      // Always true: the city marches only with a neighbour of another state.
      FindTarget(world, i, j, direction, direction, r, c);
      LaunchCampaign(world, i, j, r, c, Rng::Scale(Rng::Next(second), 6));
    }
  }
}

// The tribute of the cities after each city, once the walk has summed it all.
void AddLaterTribute(World& world, EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      Gostvo& city = world.Gos[i][j];
      city.Food = WrapAdd(city.Food, scratch.receivedFood[k] - scratch.turns[k].beforeFood);
      city.Gold = WrapAdd(city.Gold, scratch.receivedGold[k] - scratch.turns[k].beforeGold);
      // Ready for the next pass, whose sums start from 0.
      scratch.receivedFood[k] = 0;
      scratch.receivedGold[k] = 0;
    }
  }
}

// Marks a part done when it ends, also by an exception, so that no one waits
// for it for ever; the exception itself reaches the caller at Finish.
class MarkDone {
 public:
  MarkDone(EconomyScratch& scratch, std::atomic<bool>& flag) : scratch_(scratch), flag_(flag) {}
  ~MarkDone() {
    flag_.store(true, std::memory_order_release);
    scratch_.progress.Notify();
  }
  MarkDone(const MarkDone&) = delete;
  MarkDone& operator=(const MarkDone&) = delete;

 private:
  EconomyScratch& scratch_;
  std::atomic<bool>& flag_;
};

}  // namespace

// The parts of one pass, in the order the threads take them. A part waits
// only for earlier parts or for the caller's walk, so no thread ever waits on
// a part that nobody has taken. The first blocks go through every step
// before the last ones have begun, so that the campaigns can start early.
void EconomyScratch::Plan(int blockCount) {
  blocks = blockCount;
  schedule.clear();
  for (int b = 0; b < blocks; ++b) schedule.push_back({Step::kMark, b});
  schedule.push_back({Step::kEarn, 0});
  for (int b = 0; b < blocks; ++b) {
    if (b + 1 < blocks) schedule.push_back({Step::kEarn, b + 1});
    schedule.push_back({Step::kSum, b});
    actPart[static_cast<std::size_t>(b)] = static_cast<int>(schedule.size());
    schedule.push_back({Step::kAct, b});
  }
  for (int b = 0; b < blocks; ++b) schedule.push_back({Step::kLater, b});
}

void StartEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch, RowStep later) {
  // The blocks' flags, the rows' campaign counts and the cell indices are sized for these.
  if (world.N < 1 || world.N > kMaxMapSide || world.M < 1 || world.M > kMaxMapSide) {
    throw std::invalid_argument("the shared economy takes maps of 1 to " + std::to_string(kMaxMapSide) +
                                " rows and columns, not " + std::to_string(world.N) + " x " + std::to_string(world.M));
  }
  scratch.stateSize.resize(kCells);
  scratch.march.resize(kCells);
  scratch.drawState.resize(kCells);
  scratch.walk.resize(kCells);
  scratch.turns.resize(kCells);
  scratch.ownGold.resize(kCells);
  scratch.ownFood.resize(kCells);
  scratch.receivedGold.resize(kCells);
  scratch.receivedFood.resize(kCells);
  scratch.fortressCells.resize(kCells);
  scratch.recruitCells.resize(kCells);
  scratch.campaignCols.resize(kCells);
  // Blocks of eight to fifteen rows: enough of them for the threads to share out evenly.
  const int blocks = std::max(1, world.N / 8);
  if (blocks != scratch.blocks) scratch.Plan(blocks);
  scratch.rows = world.N;
  for (int b = 0; b < blocks; ++b) {
    const auto k = static_cast<std::size_t>(b);
    scratch.markedBlocks[k].store(false);
    scratch.earnedBlocks[k].store(false);
    scratch.summedBlocks[k].store(false);
    scratch.actedBlocks[k].store(false);
  }
  scratch.rowsDrawn.store(0);
  scratch.blocksKnownActed = 0;

  scratch.job = [&world, &scratch, blocks, later](int part) {
    const EconomyScratch::Step step = scratch.schedule[static_cast<std::size_t>(part)];
    const auto k = static_cast<std::size_t>(step.block);
    const RowBlock rows = RowsOf(step.block, blocks, world.N);
    auto done = [](const std::atomic<bool>& flag) { return flag.load(std::memory_order_acquire); };
    switch (step.kind) {
      case EconomyScratch::Step::kMark: {
        const MarkDone marked(scratch, scratch.markedBlocks[k]);
        MarkDraws(world, scratch, rows);
        break;
      }
      case EconomyScratch::Step::kEarn: {
        const MarkDone earned(scratch, scratch.earnedBlocks[k]);
        EarnIncome(world, scratch, rows);
        break;
      }
      case EconomyScratch::Step::kSum: {
        const MarkDone summed(scratch, scratch.summedBlocks[k]);
        scratch.progress.Await(
            [&] { return done(scratch.earnedBlocks[k]) && (k == 0 || done(scratch.summedBlocks[k - 1])); });
        SumTribute(world, scratch, rows);
        break;
      }
      case EconomyScratch::Step::kAct: {
        scratch.progress.Await([&] {
          return done(scratch.summedBlocks[k]) && scratch.rowsDrawn.load(std::memory_order_acquire) >= rows.last;
        });
        const MarkDone acted(scratch, scratch.actedBlocks[k]);
        TakeActions(world, scratch, rows);
        break;
      }
      case EconomyScratch::Step::kLater: {
        const auto last = static_cast<std::size_t>(blocks - 1);
        scratch.progress.Await([&] { return done(scratch.summedBlocks[last]) && done(scratch.actedBlocks[k]); });
        AddLaterTribute(world, scratch, rows);
        if (later) later(world, rows.first, rows.last);
        break;
      }
    }
  };
  workers.Start(static_cast<int>(scratch.schedule.size()), scratch.job);
  uint32_t state = rng.State();
  for (int b = 0; b < blocks; ++b) {
    // Alone, or when the others are slow, the walk marks the block itself.
    workers.TakePartsUpTo(b);
    const auto k = static_cast<std::size_t>(b);
    scratch.progress.Await([&] { return scratch.markedBlocks[k].load(std::memory_order_acquire); });
    const RowBlock rows = RowsOf(b, blocks, world.N);
    state = WalkDraws(world, state, scratch, rows);
    scratch.rowsDrawn.store(rows.last, std::memory_order_release);
    scratch.progress.Notify();
  }
  rng.SetState(state);
}

void EconomyGate::AwaitRows(int32_t row) {
  EconomyScratch& s = scratch_;
  // The blocks up to the one holding `row`, in order; those seen done stay done.
  while (s.blocksKnownActed < s.blocks && RowsOf(s.blocksKnownActed, s.blocks, s.rows).first <= row) {
    const auto block = static_cast<std::size_t>(s.blocksKnownActed);
    // Alone, or when the others are slow, the caller acts on the block itself.
    workers_.TakePartsUpTo(s.actPart[block]);
    s.progress.Await([&] { return s.actedBlocks[block].load(std::memory_order_acquire); });
    ++s.blocksKnownActed;
  }
}

void FinishEconomyInParallel(Workers& workers, EconomyScratch& scratch) {
  workers.Finish();
  scratch.job = nullptr;
}

void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch) {
  StartEconomyInParallel(world, rng, workers, scratch, nullptr);
  FinishEconomyInParallel(workers, scratch);
}

}  // namespace virmal
