// The economy pass shared by several threads, giving exactly the bytes of
// RunEconomy. A city's turn depends on the cities before it in only two ways,
// and both can be taken out of the order:
// - the draws: how many a city makes depends only on its first draw, on its
//   garrison and on its neighbours' states, none of which the pass changes;
// - the tribute it has received when it acts, which is a sum of increments
//   that wrap, so it can be summed apart from the arithmetic that makes them.
// So the other threads work out every city's income, block of rows by block;
// the calling thread walks the map in row-major order behind them, making the
// draws and summing the tribute; and the other threads take the actions behind
// the walk, each city writing only its own cell. The three run at once, each a
// little behind the one before, and a city's tribute from the cities after it
// is added once the walk has reached the end.
#include <algorithm>
#include <functional>

#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

constexpr uint8_t kHasWarriors = 1;
constexpr uint8_t kHasForeignNeighbour = 2;
constexpr uint8_t kMarches = kHasWarriors | kHasForeignNeighbour;

// FindTarget's answer to "is there any target at all", without branches: the
// cells around the map are part of the grid, so reading them is safe.
bool HasForeignNeighbour(const World& world, int32_t i, int32_t j) {
  const Gostvo& home = world.Gos[i][j];
  auto differs = [&home](const Gostvo& n) { return (n.CapRow != home.CapRow) | (n.CapCol != home.CapCol); };
  return ((i > 1) & differs(world.Gos[i - 1][j])) | ((j > 1) & differs(world.Gos[i][j - 1])) |
         ((j < world.M) & differs(world.Gos[i][j + 1])) | ((i < world.N) & differs(world.Gos[i + 1][j]));
}

void EarnIncome(const World& world, EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& city = world.Gos[i][j];
      const uint32_t k = CellIndex(i, j);
      const Income income = ComputeIncome(world, i, j);
      EconomyScratch::Walk& walk = scratch.walk[k];
      walk.tributeGold = income.TributeGold;
      walk.tributeFood = income.TributeFood;
      walk.capital = CellIndex(city.CapRow, city.CapCol);
      walk.canMarch = static_cast<uint8_t>((city.Warriors > 0 ? kHasWarriors : 0) |
                                           (HasForeignNeighbour(world, i, j) ? kHasForeignNeighbour : 0));
      scratch.ownGold[k] = income.OwnGold;
      scratch.ownFood[k] = income.OwnFood;
      scratch.stateSize[k] = world.Gos[city.CapRow][city.CapCol].Size;
    }
  }
}

// The one part that keeps the order: the draws and the running tribute sums.
// The three draws a city may make are worked out at once and the state moves
// on by as many as it makes, so no branch waits on a draw.
uint32_t DrawAndSumTribute(const World& world, uint32_t state, EconomyScratch& scratch, RowBlock rows) {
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

      const uint32_t first = Rng::Next(state);
      const uint32_t second = Rng::Next(first);
      const uint32_t third = Rng::Next(second);
      const uint32_t action = Rng::Scale(first, 3);
      // A dispatching city draws a direction when it has warriors, and the
      // army's loss when a neighbour of another state is there to attack.
      const bool directs = action == 2 && (walk.canMarch & kHasWarriors) != 0;
      const bool marches = directs && walk.canMarch == kMarches;
      state = marches ? third : directs ? second : first;
      EconomyScratch::Turn& turn = turns[k];
      turn.beforeGold = gold[k];
      turn.beforeFood = food[k];
      turn.draws = static_cast<uint8_t>(action | Rng::Scale(second, 4) << 2 | Rng::Scale(third, 6) << 4);
    }
  }
  return state;
}

// A part is at most 15 rows (see RunEconomyInParallel).
constexpr std::size_t kMostCellsOfAPart = 15 * kMaxMapSide;

// The cities of a part act in any order, so they go kind by kind: a loop over
// one kind of action has no branch on a random draw, and the processor can
// overlap the long division chains of consecutive cities.
void TakeActions(World& world, const EconomyScratch& scratch, RowBlock rows) {
  uint16_t fortress[kMostCellsOfAPart];
  uint16_t recruit[kMostCellsOfAPart];
  uint16_t dispatch[kMostCellsOfAPart];
  std::size_t fortresses = 0, recruits = 0, dispatches = 0;
  auto rowOf = [](uint16_t cell) { return static_cast<int32_t>(cell >> 8); };
  auto colOf = [](uint16_t cell) { return static_cast<int32_t>(cell & 0xFF); };

  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      const EconomyScratch::Turn& turn = scratch.turns[k];
      Gostvo& city = world.Gos[i][j];
      // As the city stands when its turn comes in row-major order.
      city.Food = WrapAdd(city.Food, turn.beforeFood + scratch.ownFood[k]);
      city.Gold = WrapAdd(city.Gold, turn.beforeGold + scratch.ownGold[k]);
      const auto cell = static_cast<uint16_t>(i << 8 | j);
      const uint32_t action = turn.draws & 3;
      fortress[fortresses] = cell;
      recruit[recruits] = cell;
      dispatch[dispatches] = cell;
      fortresses += action == 1;
      recruits += action == 0;
      dispatches += action == 2 && scratch.walk[k].canMarch == kMarches;
    }
  }
  // A fortress the city cannot afford turns into recruitment in the same turn.
  for (std::size_t n = 0; n < fortresses; ++n) {
    const int32_t i = rowOf(fortress[n]), j = colOf(fortress[n]);
    if (!BuildFortress(world, i, j, scratch.stateSize[CellIndex(i, j)])) recruit[recruits++] = fortress[n];
  }
  for (std::size_t n = 0; n < recruits; ++n) RecruitWarriors(world, rowOf(recruit[n]), colOf(recruit[n]));
  for (std::size_t n = 0; n < dispatches; ++n) {
    const int32_t i = rowOf(dispatch[n]), j = colOf(dispatch[n]);
    const uint32_t draws = scratch.turns[CellIndex(i, j)].draws;
    const int direction = static_cast<int>(draws >> 2 & 3);
    int32_t r = 0, c = 0;
    FindTarget(world, i, j, direction, direction, r, c);
    LaunchCampaign(world, i, j, r, c, draws >> 4);
  }
}

// The tribute of the cities after each city, once the walk has summed it all.
void AddLaterTribute(World& world, const EconomyScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = CellIndex(i, j);
      Gostvo& city = world.Gos[i][j];
      city.Food = WrapAdd(city.Food, scratch.receivedFood[k] - scratch.turns[k].beforeFood);
      city.Gold = WrapAdd(city.Gold, scratch.receivedGold[k] - scratch.turns[k].beforeGold);
    }
  }
}

// Marks a part done when it ends, also by an exception, so that no one waits
// for it for ever; the exception itself reaches the caller at Finish.
class MarkDone {
 public:
  explicit MarkDone(std::atomic<bool>& flag) : flag_(flag) {}
  ~MarkDone() { flag_.store(true, std::memory_order_release); }
  MarkDone(const MarkDone&) = delete;
  MarkDone& operator=(const MarkDone&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

void StartEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch) {
  constexpr std::size_t kCells = std::size_t{kGridSide} * kGridSide;
  scratch.walk.resize(kCells);
  scratch.turns.resize(kCells);
  scratch.ownGold.resize(kCells);
  scratch.ownFood.resize(kCells);
  scratch.stateSize.resize(kCells);
  scratch.receivedGold.assign(kCells, 0);
  scratch.receivedFood.assign(kCells, 0);
  // Blocks of eight to fifteen rows: enough of them for the threads to share out evenly.
  const int blocks = std::max(1, world.N / 8);
  scratch.blocks = blocks;
  scratch.rows = world.N;
  for (int b = 0; b < blocks; ++b) {
    scratch.earnedBlocks[static_cast<std::size_t>(b)].store(false);
    scratch.actedBlocks[static_cast<std::size_t>(b)].store(false);
  }
  scratch.rowsDrawn.store(0);
  scratch.blocksKnownActed = 0;

  // Parts 0..blocks-1 earn the income of a block; the next ones act on a block
  // once the walk has passed it, then add the later tribute once the walk is
  // over. Parts are taken in order, so every income part is under way before
  // any part that waits for the walk.
  scratch.job = [&world, &scratch, blocks](int part) {
    if (part < blocks) {
      const MarkDone done(scratch.earnedBlocks[static_cast<std::size_t>(part)]);
      EarnIncome(world, scratch, RowsOf(part, blocks, world.N));
      return;
    }
    const int block = part - blocks;
    const RowBlock rows = RowsOf(block, blocks, world.N);
    SpinUntil([&] { return scratch.rowsDrawn.load(std::memory_order_acquire) >= rows.last; });
    {
      const MarkDone done(scratch.actedBlocks[static_cast<std::size_t>(block)]);
      TakeActions(world, scratch, rows);
    }
    SpinUntil([&] { return scratch.rowsDrawn.load(std::memory_order_acquire) == world.N; });
    AddLaterTribute(world, scratch, rows);
  };
  workers.Start(2 * blocks, scratch.job);
  uint32_t state = rng.State();
  for (int b = 0; b < blocks; ++b) {
    // Alone, or when the others are slow, the walk earns the income itself.
    workers.TakePartsUpTo(b);
    SpinUntil([&] { return scratch.earnedBlocks[static_cast<std::size_t>(b)].load(std::memory_order_acquire); });
    const RowBlock rows = RowsOf(b, blocks, world.N);
    state = DrawAndSumTribute(world, state, scratch, rows);
    scratch.rowsDrawn.store(rows.last, std::memory_order_release);
  }
  rng.SetState(state);
}

void EconomyGate::AwaitRows(int32_t row) {
  EconomyScratch& s = scratch_;
  // The blocks up to the one holding `row`, in order; those seen done stay done.
  while (s.blocksKnownActed < s.blocks && RowsOf(s.blocksKnownActed, s.blocks, s.rows).first <= row) {
    const auto block = static_cast<std::size_t>(s.blocksKnownActed);
    // Alone, or when the others are slow, the caller acts on the block itself.
    workers_.TakePartsUpTo(s.blocks + s.blocksKnownActed);
    SpinUntil([&] { return s.actedBlocks[block].load(std::memory_order_acquire); });
    ++s.blocksKnownActed;
  }
}

void FinishEconomyInParallel(Workers& workers, EconomyScratch& scratch) {
  workers.Finish();
  scratch.job = nullptr;
}

void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch) {
  StartEconomyInParallel(world, rng, workers, scratch);
  FinishEconomyInParallel(workers, scratch);
}

}  // namespace virmal
