// The economy pass shared by several threads, giving exactly the bytes of
// RunEconomy. A city's turn depends on the cities before it in only two ways,
// and both can be taken out of the order:
// - the draws: how many a city makes depends only on its first draw, on its
//   garrison and on its neighbours' states, none of which the pass changes;
// - the tribute it has received when it acts, which is a sum of increments
//   that wrap, so it can be summed apart from the arithmetic that makes them.
// So the map is cut into blocks of rows, each the share of one of the other
// threads, which marks how many draws each of its cities may make, works out
// their incomes, takes their actions and, once all the tribute is summed,
// adds what the cities after them paid. The calling thread walks the map in
// row-major order behind the marks making only the draws, the one chain no
// thread can share. The tribute paid within a block is summed by the thread
// making its incomes; what is paid across blocks is summed block by block in
// order by whichever thread has just made a block's incomes.
#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include "tick/parallel/SharedEconomy.h"
#include "tick/parallel/TurnDraws.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

// The state of each city of row i as one number, its capital's position,
// so that neighbours compare in one step: row i's cells, and 0 for those off
// the map, which never count as foreign.
struct RowKeys {
  std::array<uint64_t, kGridSide> key;
};
void LoadKeys(const World& world, int32_t i, RowKeys& row) {
  for (int32_t j = 1; j <= world.M; ++j) {
    const Gostvo& g = world.Gos[i][j];
    row.key[static_cast<std::size_t>(j)] = uint64_t{static_cast<uint32_t>(g.CapRow)} << 32 | static_cast<uint32_t>(g.CapCol);
  }
}

// MarchOf for every city of the rows, byte for byte, with each record read
// once rather than once for itself and once for each neighbour: the marks
// were an eighth of a shared tick's instructions (callgrind, 200 x 200).
void MarkDraws(const World& world, EconomyScratch& scratch, RowBlock rows) {
  RowKeys keys[3]{};
  RowKeys* above = &keys[0];
  RowKeys* here = &keys[1];
  RowKeys* below = &keys[2];
  const int32_t m = world.M;
  if (rows.first > 1) LoadKeys(world, rows.first - 1, *above);
  LoadKeys(world, rows.first, *here);
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    if (i < world.N) LoadKeys(world, i + 1, *below);
    const bool up = i > 1, down = i < world.N;
    uint8_t* march = scratch.march.data() + CellIndex(i, 0);
    const uint64_t* k = here->key.data();
    const uint64_t* a = above->key.data();
    const uint64_t* b = below->key.data();
    for (int32_t j = 1; j <= m; ++j) {
      const bool foreign = (up & (a[j] != k[j])) | ((j > 1) & (k[j - 1] != k[j])) | ((j < m) & (k[j + 1] != k[j])) |
                           (down & (b[j] != k[j]));
      march[j] = static_cast<uint8_t>((world.Gos[i][j].Warriors > 0 ? kHasWarriors : 0) |
                                      (foreign ? kHasForeignNeighbour : 0));
    }
    RowKeys* spent = above;
    above = here;
    here = below;
    below = spent;
  }
}

// The first cell index of the rows of `block`, where its lists begin: a block
// never has more cities than cell indices from there to its last row's end.
uint32_t FirstCellOf(const EconomyScratch& scratch, int block) {
  return CellIndex(RowsOf(block, scratch.blocks, scratch.rows).first, 0);
}

// Also keeps the size of each city's state as the pass found it, for the
// city's fortress: no Size changes before every income is made, but the
// caller's step in Finish may clear them while later blocks still act.
// Sums the tribute paid within the block, in row-major order, and lists what
// goes to other blocks for the walk.
void EarnIncome(const World& world, EconomyScratch& scratch, int block) {
  const RowBlock rows = RowsOf(block, scratch.blocks, scratch.rows);
  const uint32_t firstCell = CellIndex(rows.first, 0), endCell = CellIndex(rows.last + 1, 0);
  EconomyScratch::Payment* payments = scratch.payments.data() + firstCell;
  uint16_t* paid = scratch.paidInBlockCells.data() + firstCell;
  int32_t paymentCount = 0, paidCount = 0;
  IncomeShares shares;
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& city = world.Gos[i][j];
      const uint32_t k = CellIndex(i, j);
      const uint32_t capital = CellIndex(city.CapRow, city.CapCol);
      const int32_t stateSize = world.Gos[city.CapRow][city.CapCol].Size;
      scratch.stateSize[k] = stateSize;
      const Income income = ComputeIncome(world, i, j, stateSize, shares);
      // A payment of nothing changes no sum; a capital pays none.
      if ((income.TributeGold | income.TributeFood) != 0) {
        if (capital >= firstCell && capital < endCell) {
          if (!scratch.paidInBlock[capital]) {
            scratch.paidInBlock[capital] = 1;
            paid[paidCount++] = static_cast<uint16_t>(capital);
          }
          EconomyScratch::Tribute& sum = scratch.inBlock[capital];
          sum.gold += income.TributeGold;
          sum.food += income.TributeFood;
        } else if (paymentCount > 0 && payments[paymentCount - 1].capital == capital) {
          payments[paymentCount - 1].gold += income.TributeGold;
          payments[paymentCount - 1].food += income.TributeFood;
        } else {
          payments[paymentCount++] = {capital, income.TributeGold, income.TributeFood};
        }
      }
      // After the city's own payment: one that points at itself holds its own tribute.
      const EconomyScratch::Tribute atTurn = scratch.inBlock[k];
      scratch.inBlockAtTurn[k] = atTurn;
      scratch.own[k] = {atTurn.gold + income.OwnGold, atTurn.food + income.OwnFood};
    }
  }
  scratch.paymentCount[static_cast<std::size_t>(block)] = paymentCount;
  scratch.paidInBlockCount[static_cast<std::size_t>(block)] = paidCount;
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

// The walk's step for `block`, in block order: what the blocks before it paid
// its cities is all summed, so that part is kept for their turns; then the
// block's payments to other blocks are added.
void SumTribute(EconomyScratch& scratch, int block) {
  const auto b = static_cast<std::size_t>(block);
  const uint16_t* reached = scratch.paidFromOthersCells.data() + FirstCellOf(scratch, block);
  const int32_t reachedCount = scratch.paidFromOthersCount[b];
  for (int32_t n = 0; n < reachedCount; ++n) scratch.fromOthersAtTurn[reached[n]] = scratch.fromOthers[reached[n]];
  scratch.paidFromOthersBeforeTurn[b] = reachedCount;

  const EconomyScratch::Payment* payments = scratch.payments.data() + FirstCellOf(scratch, block);
  for (int32_t n = 0; n < scratch.paymentCount[b]; ++n) {
    const EconomyScratch::Payment& payment = payments[n];
    const uint32_t capital = payment.capital;
    if (!scratch.paidFromOthers[capital]) {
      scratch.paidFromOthers[capital] = 1;
      const int to = scratch.blockOfRow[capital / kGridSide];
      int32_t& count = scratch.paidFromOthersCount[static_cast<std::size_t>(to)];
      scratch.paidFromOthersCells[FirstCellOf(scratch, to) + static_cast<uint32_t>(count++)] =
          static_cast<uint16_t>(capital);
      // A block the walk has passed: its cities had their turns without this.
      if (to < block) scratch.fromOthersAtTurn[capital] = {0, 0};
    }
    EconomyScratch::Tribute& sum = scratch.fromOthers[capital];
    sum.gold += payment.gold;
    sum.food += payment.food;
  }
}

// The cities of a block act in any order, so they go kind by kind: a loop over
// one kind of action has no branch on a random draw, and the processor can
// overlap the long division chains of consecutive cities.
// The cities that dispatch are kept row by row, for the combat pass too.
void TakeActions(World& world, EconomyScratch& scratch, int block, RowBlock rows) {
  // Each list has room for every cell index of the block's rows.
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
      Gostvo& city = world.Gos[i][j];
      const EconomyScratch::Tribute& own = scratch.own[k];
      city.Food = WrapAdd(city.Food, own.food);
      city.Gold = WrapAdd(city.Gold, own.gold);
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
  // As each city stands when its turn comes in row-major order: with what
  // other blocks paid it by then.
  {
    const uint16_t* reached = scratch.paidFromOthersCells.data() + CellIndex(rows.first, 0);
    const int32_t reachedCount = scratch.paidFromOthersBeforeTurn[static_cast<std::size_t>(block)];
    for (int32_t n = 0; n < reachedCount; ++n) {
      const EconomyScratch::Tribute& paid = scratch.fromOthersAtTurn[reached[n]];
      Gostvo& city = world.Gos[rowOf(reached[n])][colOf(reached[n])];
      city.Food = WrapAdd(city.Food, paid.food);
      city.Gold = WrapAdd(city.Gold, paid.gold);
    }
  }
  // A fortress the city cannot afford turns into recruitment in the same turn.
  FortressPrices prices;
  for (std::size_t n = 0; n < fortresses; ++n) {
    const int32_t i = rowOf(fortress[n]), j = colOf(fortress[n]);
    const Gostvo& city = world.Gos[i][j];
    if (!BuildFortress(world, i, j, scratch.stateSize[fortress[n]], city.Gold, city.Food, prices)) {
      recruit[recruits++] = fortress[n];
    }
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

// The tribute of the cities after each city, once the walk has summed it
// all, and the caller's step. Only the cities some city paid are in the
// lists; they leave the sums at 0 for the next pass.
void FinishBlock(World& world, EconomyScratch& scratch, int block, RowStep later) {
  const auto b = static_cast<std::size_t>(block);
  const RowBlock rows = RowsOf(block, scratch.blocks, scratch.rows);
  const uint32_t firstCell = CellIndex(rows.first, 0);
  auto payLate = [&world](uint32_t cell, const EconomyScratch::Tribute& all, const EconomyScratch::Tribute& atTurn) {
    Gostvo& city = world.Gos[cell / kGridSide][cell % kGridSide];
    city.Food = WrapAdd(city.Food, all.food - atTurn.food);
    city.Gold = WrapAdd(city.Gold, all.gold - atTurn.gold);
  };
  const uint16_t* inBlock = scratch.paidInBlockCells.data() + firstCell;
  for (int32_t n = 0; n < scratch.paidInBlockCount[b]; ++n) {
    const uint32_t k = inBlock[n];
    payLate(k, scratch.inBlock[k], scratch.inBlockAtTurn[k]);
    scratch.inBlock[k] = {0, 0};
    scratch.paidInBlock[k] = 0;
  }
  const uint16_t* fromOthers = scratch.paidFromOthersCells.data() + firstCell;
  for (int32_t n = 0; n < scratch.paidFromOthersCount[b]; ++n) {
    const uint32_t k = fromOthers[n];
    payLate(k, scratch.fromOthers[k], scratch.fromOthersAtTurn[k]);
    scratch.fromOthers[k] = {0, 0};
    scratch.paidFromOthers[k] = 0;
  }
  if (later) later(world, rows.first, rows.last);
  scratch.blocksFinished.Add(1);
}

// Sets a step's mark when the step ends, also by an exception, so that no
// one waits for it for ever; the exception itself reaches the caller at Finish.
class SetWhenDone {
 public:
  explicit SetWhenDone(Mark& mark) : mark_(mark) {}
  ~SetWhenDone() { mark_.Set(); }
  SetWhenDone(const SetWhenDone&) = delete;
  SetWhenDone& operator=(const SetWhenDone&) = delete;

 private:
  Mark& mark_;
};

// The walk has drawn for rows 1..row.
void AwaitDrawn(EconomyScratch& scratch, int32_t row) {
  scratch.rowsDrawn.Await([row](uint32_t drawn) { return drawn >= static_cast<uint32_t>(row); });
}

// Whoever comes first marks the block: its thread, or the walk when the
// thread is late.
void ClaimAndMark(const World& world, EconomyScratch& scratch, int block, RowBlock rows) {
  const auto b = static_cast<std::size_t>(block);
  if (scratch.markClaimed[b].exchange(true)) return;
  const SetWhenDone marked(scratch.markedBlocks[b]);
  MarkDraws(world, scratch, rows);
}

// The tribute walk, in row-major order, as far as the blocks have their
// incomes. Whoever makes an income takes the walk on from where it stands,
// unless another thread is walking, so that no thread waits on the walk.
void AdvanceSums(EconomyScratch& scratch) {
  while (!scratch.summing.exchange(true)) {
    int b = scratch.blocksSummed.load(std::memory_order_relaxed);
    for (; b < scratch.blocks && scratch.earnedBlocks[static_cast<std::size_t>(b)].IsSet(); ++b) {
      const SetWhenDone summed(scratch.summedBlocks[static_cast<std::size_t>(b)]);
      SumTribute(scratch, b);
    }
    scratch.blocksSummed.store(b, std::memory_order_relaxed);
    scratch.summing.store(false);
    // An income made while this thread was walking saw the walk taken and
    // left it to this thread: look once more after letting go.
    if (b == scratch.blocks || !scratch.earnedBlocks[static_cast<std::size_t>(b)].IsSet()) return;
  }
}

// A block's incomes and its actions are each taken by one thread: its own,
// or the caller's when its own is late (see EconomyGate::AwaitRows). False
// when another thread has taken them.
bool ClaimAndEarn(const World& world, EconomyScratch& scratch, int block) {
  const auto b = static_cast<std::size_t>(block);
  if (scratch.earnClaimed[b].exchange(true)) return false;
  {
    const SetWhenDone earned(scratch.earnedBlocks[b]);
    EarnIncome(world, scratch, block);
  }
  AdvanceSums(scratch);
  return true;
}

// A block is finished by the thread that acted on it, by its own thread
// later, or by the caller after the campaigns when that thread is late or
// has failed.
void ClaimAndFinish(World& world, EconomyScratch& scratch, int block, RowStep later) {
  if (scratch.finishClaimed[static_cast<std::size_t>(block)].exchange(true)) return;
  FinishBlock(world, scratch, block, later);
}

bool ClaimAndAct(World& world, EconomyScratch& scratch, int block, RowStep later) {
  const auto b = static_cast<std::size_t>(block);
  if (scratch.actClaimed[b].exchange(true)) return false;
  const RowBlock rows = RowsOf(block, scratch.blocks, scratch.rows);
  const SetWhenDone acted(scratch.actedBlocks[b]);
  scratch.summedBlocks[b].Await();
  AwaitDrawn(scratch, rows.last);
  TakeActions(world, scratch, block, rows);
  // Once the tribute is all summed, the block is finished at once.
  if (scratch.summedBlocks[static_cast<std::size_t>(scratch.blocks - 1)].IsSet()) ClaimAndFinish(world, scratch, block, later);
  return true;
}

// The caller's step after the campaigns reads what every Finish wrote
// (Size := 0 among it), of any block.
void AwaitFinished(EconomyScratch& scratch) {
  const auto blocks = static_cast<uint32_t>(scratch.blocks);
  scratch.blocksFinished.Await([blocks](uint32_t finished) { return finished == blocks; });
}

void ClaimAfterCampaigns(World& world, EconomyScratch& scratch, int block) {
  if (scratch.afterClaimed[static_cast<std::size_t>(block)].exchange(true)) return;
  scratch.afterCampaigns(world, block, RowsOf(block, scratch.blocks, scratch.rows), scratch.afterContext);
}

// The steps of the blocks of one thread, `thread` of `threads`: blocks
// thread, thread + threads, ... Each block's cells thus stay in one core's
// cache from its marks to its last step; spread over the threads, each step
// moved the world from core to core and cost up to twice as much. A block's
// incomes are made one block ahead of its actions, so that the tribute walk
// has passed it when it acts.
void RunBlocks(World& world, EconomyScratch& scratch, RowStep later, int thread, int threads, bool afterSteps) {
  const int blocks = scratch.blocks;
  const auto last = static_cast<std::size_t>(blocks - 1);
  for (int b = thread; b < blocks; b += threads) ClaimAndMark(world, scratch, b, RowsOf(b, blocks, scratch.rows));
  if (thread < blocks) ClaimAndEarn(world, scratch, thread);
  for (int b = thread; b < blocks; b += threads) {
    if (b + threads < blocks) ClaimAndEarn(world, scratch, b + threads);
    ClaimAndAct(world, scratch, b, later);
  }
  for (int b = thread; b < blocks; b += threads) {
    const auto k = static_cast<std::size_t>(b);
    // Acted by this thread or by the caller, and finished then if it could be.
    scratch.actedBlocks[k].Await();
    if (scratch.finishClaimed[k].load()) continue;
    scratch.summedBlocks[last].Await();
    ClaimAndFinish(world, scratch, b, later);
  }
  if (!afterSteps || scratch.afterCampaigns == nullptr) return;
  // The campaigns trail the last actions by a few rows. A thread that would
  // have to sleep for them leaves its blocks to the caller, which takes any
  // not begun: a wait that parks and wakes cost more CPU than the step it
  // awaits (bench/speed's team section, 200 x 200 seed 1).
  if (!scratch.campaignsDone.SpinFor() || scratch.campaignsFailed.load()) return;
  const auto all = static_cast<uint32_t>(blocks);
  if (!scratch.blocksFinished.SpinFor([all](uint32_t finished) { return finished == all; })) return;
  for (int b = thread; b < blocks; b += threads) ClaimAfterCampaigns(world, scratch, b);
}

}  // namespace

void StartEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch, RowStep later) {
  // The blocks' flags, the rows' campaign counts and the cell indices are sized for these.
  if (world.N < 1 || world.N > kMaxMapSide || world.M < 1 || world.M > kMaxMapSide) {
    throw std::invalid_argument("the shared economy takes maps of 1 to " + std::to_string(kMaxMapSide) +
                                " rows and columns, not " + std::to_string(world.N) + " x " + std::to_string(world.M));
  }
  if (!scratch.settled) {
    // The first pass, or the one after a pass that failed part-way: every
    // sum and flag from 0, as a pass that runs to its end leaves them.
    auto size = [](auto&... scratchOf) { (scratchOf.resize(kCells), ...); };
    auto clear = [](auto&... sumsOf) { (sumsOf.assign(kCells, {}), ...); };
    size(scratch.stateSize, scratch.march, scratch.drawState, scratch.own, scratch.inBlockAtTurn,
         scratch.paidInBlockCells, scratch.payments, scratch.fromOthersAtTurn, scratch.paidFromOthersCells,
         scratch.fortressCells, scratch.recruitCells, scratch.campaignCols);
    clear(scratch.inBlock, scratch.paidInBlock, scratch.fromOthers, scratch.paidFromOthers);
  }
  scratch.settled = false;
  // Blocks of eight to fifteen rows: enough of them for the threads to share out evenly.
  const int blocks = std::max(1, world.N / 8);
  scratch.blocks = blocks;
  scratch.rows = world.N;
  scratch.world = &world;
  scratch.later = later;
  for (int b = 0; b < blocks; ++b) {
    const auto k = static_cast<std::size_t>(b);
    scratch.markClaimed[k].store(false);
    scratch.earnClaimed[k].store(false);
    scratch.actClaimed[k].store(false);
    scratch.markedBlocks[k].Clear();
    scratch.earnedBlocks[k].Clear();
    scratch.summedBlocks[k].Clear();
    scratch.actedBlocks[k].Clear();
    scratch.finishClaimed[k].store(false);
    scratch.afterClaimed[k].store(false);
    scratch.paidFromOthersCount[k] = 0;
    const RowBlock rows = RowsOf(b, blocks, world.N);
    for (int32_t i = rows.first; i <= rows.last; ++i) scratch.blockOfRow[static_cast<std::size_t>(i)] = b;
  }
  scratch.campaignsDone.Clear();
  scratch.blocksFinished.Store(0);
  scratch.campaignsFailed.store(false);
  scratch.rowsDrawn.Store(0);
  scratch.blocksSummed.store(0);
  scratch.blocksKnownActed = 0;

  const int threads = workers.Count() - 1;
  if (threads > 0) {
    scratch.job = [&world, &scratch, later, threads](int thread) {
      if (scratch.beforeSteps) scratch.beforeSteps(thread);
      RunBlocks(world, scratch, later, thread, threads, true);
    };
    workers.StartOnEach(scratch.job);
  }
  uint32_t state = rng.State();
  for (int b = 0; b < blocks; ++b) {
    const auto k = static_cast<std::size_t>(b);
    const RowBlock rows = RowsOf(b, blocks, world.N);
    ClaimAndMark(world, scratch, b, rows);
    scratch.markedBlocks[k].Await();
    state = WalkDraws(world, state, scratch, rows);
    scratch.rowsDrawn.Store(static_cast<uint32_t>(rows.last));
  }
  rng.SetState(state);
  // Alone, the caller takes every step itself, the draws all made.
  if (threads == 0) RunBlocks(world, scratch, later, 0, 1, false);
}

namespace {

// What the caller can take on of a late thread's work for `block`: its
// actions once the tribute has reached it, else the first incomes no thread
// has begun. False when every step that block waits for is taken.
bool HelpWith(World& world, EconomyScratch& scratch, int block, RowStep later) {
  if (scratch.summedBlocks[static_cast<std::size_t>(block)].IsSet()) return ClaimAndAct(world, scratch, block, later);
  for (int b = scratch.blocksSummed.load(std::memory_order_relaxed); b <= block; ++b) {
    if (ClaimAndEarn(world, scratch, b)) return true;
  }
  return false;
}

}  // namespace

void EconomyGate::AwaitRows(int32_t row) {
  EconomyScratch& s = scratch_;
  // The blocks up to the one holding `row`, in order; those seen done stay done.
  while (s.blocksKnownActed < s.blocks && RowsOf(s.blocksKnownActed, s.blocks, s.rows).first <= row) {
    const int block = s.blocksKnownActed;
    Mark& acted = s.actedBlocks[static_cast<std::size_t>(block)];
    // Its own thread acts on the block; one that has not begun by the end of
    // a spin is late (asleep, or its core taken), and the caller takes over
    // the steps it has not begun rather than wait for it.
    if (!acted.SpinFor()) {
      while (!acted.IsSet() && HelpWith(*s.world, s, block, s.later)) {
      }
      acted.Await();
    }
    ++s.blocksKnownActed;
  }
}

void EndCampaigns(World& world, EconomyScratch& scratch, bool fought) {
  if (scratch.afterCampaigns == nullptr) return;
  scratch.campaignsFailed.store(!fought);
  scratch.campaignsDone.Set();
  if (!fought) return;
  // Every block has acted and every income is summed: the gate saw to it.
  // From the last block back, while the threads wake and go forwards.
  for (int b = scratch.blocks - 1; b >= 0; --b) ClaimAndFinish(world, scratch, b, scratch.later);
  AwaitFinished(scratch);
  for (int b = scratch.blocks - 1; b >= 0; --b) ClaimAfterCampaigns(world, scratch, b);
}

void FinishEconomyInParallel(Workers& workers, EconomyScratch& scratch) {
  // A failure on any thread is rethrown here, and the pass stays unsettled.
  if (workers.Count() > 1) workers.Finish();
  scratch.job = nullptr;
  scratch.settled = true;
}

void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch) {
  StartEconomyInParallel(world, rng, workers, scratch, nullptr);
  try {
    // Through the gate, the caller takes on the steps of a thread that is
    // late or has failed, which the other threads would wait for for ever.
    EconomyGate(workers, scratch).AwaitRows(world.N);
  } catch (...) {
    try {
      FinishEconomyInParallel(workers, scratch);
    } catch (...) {
    }
    throw;
  }
  FinishEconomyInParallel(workers, scratch);
}

}  // namespace virmal
