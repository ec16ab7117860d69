#pragma once
// The economy pass shared by a thread team, byte for byte the same as
// RunEconomy, and the combat pass fought right behind it on the calling thread.
//
// What each step of a shared tick reads and writes. A block is a run of rows
// [first, last]; block b belongs to thread b mod T of the T threads besides
// the caller, so that its cells stay in one core's cache through its steps.
// "Own cells" are the cities of the step's rows; the scratch arrays are
// indexed by cell, and each step writes only its own rows' entries except
// where it says otherwise.
//
//  step            thread; waits for             reads                             writes
//  Mark block      the block's, or the walk's    own cells: Warriors, CapRow,      march
//                  if first; nothing             CapCol; rows first-1..last+1:
//                                                CapRow, CapCol
//  Earn block      the block's, or the caller's  own cells: IsCapital, CapRow,     stateSize, own, inBlock,
//                  if it is late; nothing        CapCol, GoldRate, FoodRate;       inBlockAtTurn, paidInBlock and
//                                                capital (any row): TaxRate, Size  its list, payments
//  Walk block      the caller; Mark block        march                             drawState, the generator
//  Sum block       whichever made an income      payments; fromOthers of the       fromOthers, fromOthersAtTurn,
//                  last, one at a time; Earn     cells in the block's list         paidFromOthers and the lists
//                  block, Sum block - 1                                            of any block
//  Act block       the block's, or the caller's  own cells: Gold, Food, Fortress,  own cells: Gold, Food,
//                  if it is late; Sum block,     Warriors, CapRow, CapCol;         Fortress, Warriors; Pohody of
//                  Walk block                    capital: TaxRate; rows            own cells; campaignCols,
//                                                first-1..last+1: CapRow, CapCol;  campaignsOnRow
//                                                the scratch of its rows, but for
//                                                fromOthers: the cells the walk
//                                                had listed by its Sum
//  Finish block    the block's, or the caller's  the sums of the cells in the      own cells: Gold, Food (of the
//                  after the campaigns; Sum of   block's two lists                 cities paid tribute), and what
//                  the last block, Act block                                       the caller's step writes (the
//                                                                                  tick driver's: Size := 0);
//                                                                                  the sums and flags of its
//                                                                                  listed cells := 0
//  Combat row i    the caller; Act of every      Pohody, Name, IsCapital,          Pohody, Name, IsCapital,
//                  block up to row               CapRow, CapCol, Warriors,         CapRow, CapCol, Warriors of
//                  i + 2 * kTargetReach          Fortress of rows i-1..i+1         rows i-1..i+1
//  After block     the block's, or the caller's; what the caller's step reads      what the caller's step writes
//                  every campaign fought         (the tick driver's allegiance:    (the allegiance's: the block's
//                  (EndCampaigns), Finish of     CapRow, CapCol, colours of any    colours and Warriors; Size of
//                  every block                   row)                              roots, as atomic additions)
//
// Why no step sees another's half-done work:
// - The economy never writes Name, IsCapital, CapRow, CapCol, TaxRate,
//   GoldRate, FoodRate, and Size only through the caller's step once every
//   income is made: what Mark and Earn read of other rows stays as the pass
//   found it, whichever block is done.
// - Combat never reads nor writes Gold, Food, Size, which Finish writes while
//   the campaigns are fought; of a cell it touches only other fields.
// - A campaign reaches kTargetReach rows from its home, and a dispatch reads
//   the CapRow, CapCol of kTargetReach rows beyond its own; so once every
//   block up to row i + 2 * kTargetReach has acted, the campaigns of row i
//   find their targets acted and change no cell that a later act still reads.
//   The marks, which read those fields too, are all made before the campaigns
//   begin (the walk needs every one).
// - Size is read by every Earn, for any capital, so it is set to 0 only in
//   Finish, once the last Sum (and with it every Earn) is done; Act uses the
//   size Earn kept (stateSize).
// - Mark reads the Warriors of its own rows only, which no Act writes before
//   the walk has passed them.
// - The Sum walk goes on past a block while it acts: of the walk's lists it
//   reads only the entries its own Sum made (paidFromOthersBeforeTurn), with
//   their fromOthersAtTurn, which the walk sets once; later Sums append after
//   them and add only to fromOthers.
// The tests of tests/tick/parallel hold the economy and combat to these sets.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tick/Economy.h"
#include "tick/parallel/Workers.h"
#include "world/World.h"

namespace virmal {

inline uint32_t CellIndex(int32_t r, int32_t c) { return static_cast<uint32_t>(r * kGridSide + c); }
constexpr std::size_t kCells = std::size_t{kGridSide} * kGridSide;
// Cells of a block are kept as 16-bit cell indices, columns of a row as bytes.
static_assert(kCells - 1 <= std::numeric_limits<uint16_t>::max());
static_assert(kMaxMapSide <= std::numeric_limits<uint8_t>::max());

// Scratch of the shared economy pass (RunEconomyInParallel), one entry per
// cell index, kept between ticks so that a tick allocates nothing.
//
// The tribute a city holds at its turn is what the cities before it in
// row-major order paid it. Most tribute stays within a block of rows, where
// the block's own thread sums it as it makes the incomes; only what a city
// pays to a capital in another block goes to the ordered walk, as runs of
// cities paying one capital. So the one step that must go block by block in
// order reads a few entries per block, not a record per city.
struct EconomyScratch {
  struct Tribute {
    uint32_t gold;
    uint32_t food;
  };
  // A run of cities in row-major order paying one capital in another block.
  struct Payment {
    uint32_t capital;
    uint32_t gold;
    uint32_t food;
  };
  std::vector<uint8_t> march;        // MarchOf each city: how many draws its turn makes
  std::vector<int32_t> stateSize;    // the Size of the city's capital as the pass began
  std::vector<uint32_t> drawState;   // the generator's state when the city's turn comes
  // What the city adds to its stocks at its turn, but for the tribute of
  // other blocks: its own income and what the cities before it in its block paid it.
  std::vector<Tribute> own;
  // The block's own tribute: all it paid each city of the block, and the
  // part of that paid by the time the city's turn came.
  std::vector<Tribute> inBlock;
  std::vector<Tribute> inBlockAtTurn;
  std::vector<uint8_t> paidInBlock;           // the city is in its block's list below
  std::vector<uint16_t> paidInBlockCells;     // by block, from its first cell index on
  std::array<int32_t, kMaxMapSide> paidInBlockCount{};
  std::vector<Payment> payments;              // to other blocks, by block, from its first cell index on
  std::array<int32_t, kMaxMapSide> paymentCount{};
  // The walk's: the tribute of other blocks, all of it and the part paid
  // before the city's turn, and the cities of each block it reached, those
  // before the block's own turn in the walk first.
  std::vector<Tribute> fromOthers;
  std::vector<Tribute> fromOthersAtTurn;
  std::vector<uint8_t> paidFromOthers;
  std::vector<uint16_t> paidFromOthersCells;  // by block, from its first cell index on
  std::array<int32_t, kMaxMapSide> paidFromOthersCount{};
  std::array<int32_t, kMaxMapSide> paidFromOthersBeforeTurn{};
  std::array<int32_t, kGridSide> blockOfRow{};
  // Every sum and flag above is 0, as a pass that ran to its end leaves
  // them; one that failed part-way leaves them to the next pass to clear.
  bool settled = false;
  // The cities of a block that build and that recruit, from the block's first
  // cell index on: a block never has more cities than cell indices.
  std::vector<uint16_t> fortressCells;
  std::vector<uint16_t> recruitCells;
  // The columns whose cities launch a campaign, row by row from the row's
  // first cell index on, and how many there are on each row.
  std::vector<uint8_t> campaignCols;
  std::array<int32_t, kGridSide> campaignsOnRow{};
  // How far the work has got, for the steps that wait on it. Per block of rows:
  std::array<std::atomic<bool>, kMaxMapSide> markClaimed{};  // a thread has taken the step
  std::array<std::atomic<bool>, kMaxMapSide> earnClaimed{};
  std::array<std::atomic<bool>, kMaxMapSide> actClaimed{};
  std::array<Mark, kMaxMapSide> markedBlocks{};
  std::array<Mark, kMaxMapSide> earnedBlocks{};
  std::array<Mark, kMaxMapSide> summedBlocks{};
  std::array<Mark, kMaxMapSide> actedBlocks{};
  // The tribute walk: taken by one thread at a time, as far as it has got.
  std::atomic<bool> summing{false};
  std::atomic<int> blocksSummed{0};  // written by the walking thread; a hint to others
  Watched rowsDrawn;
  std::array<std::atomic<bool>, kMaxMapSide> finishClaimed{};
  int blocks = 0;
  int32_t rows = 0;
  World* world = nullptr;  // the pass's, for the caller's help at the gate
  void (*later)(World&, int32_t, int32_t) = nullptr;
  int blocksKnownActed = 0;  // the caller's own count, for EconomyGate
  std::function<void(int)> job;  // each thread's steps, alive until the pass finishes
  // A step of the caller's for each block of rows once its campaigns are all
  // fought (EndCampaigns), taken by the block's thread, whose cache holds
  // it, or by the caller when that thread is late; null for none.
  void (*afterCampaigns)(World& world, int block, RowBlock rows, void* context) = nullptr;
  void* afterContext = nullptr;
  std::array<std::atomic<bool>, kMaxMapSide> afterClaimed{};
  Mark campaignsDone;
  Watched blocksFinished;  // the steps read what every block's Finish writes
  std::atomic<bool> campaignsFailed{false};  // the steps are skipped
  // Called by each thread before its steps: tests make threads late with it.
  std::function<void(int thread)> beforeSteps;
};

// A step of the caller's for rows [first, last], run in the Finish step of
// their block, where the block's cells are at hand.
using RowStep = void (*)(World& world, int32_t first, int32_t last);

// The same pass as RunEconomy, byte for byte, shared by the threads of
// `workers`; the first failure on any thread is rethrown here once all stop.
void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch);

// The same in steps, so that the combat pass can start behind it. Start
// returns once every draw is made; the other threads are then still acting on
// the lower rows. The gate tells the caller when the rows the combat pass is
// about to read have acted. `later`, unless null, runs on every block of rows
// once every income of the map is made (see the table above). Alone (a team
// of one), the caller takes every step before Start returns. Finish waits
// for all of it. Throws std::invalid_argument for a map outside 1..kMaxMapSide
// on either side.
void StartEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch, RowStep later);
void FinishEconomyInParallel(Workers& workers, EconomyScratch& scratch);
// Between the two, once the campaigns are fought (`fought`) or have failed:
// lets the other threads take scratch.afterCampaigns on their blocks, and
// takes those they have not begun. Call it once a pass that has the step,
// also on a failure, or the threads wait for it for ever.
void EndCampaigns(World& world, EconomyScratch& scratch, bool fought);

// The columns of one row whose cities launched a campaign, left to right.
struct RowCampaigns {
  const uint8_t* cols;
  int32_t count;
};

class EconomyGate {
 public:
  EconomyGate(Workers& workers, EconomyScratch& scratch) : workers_(workers), scratch_(scratch) {}
  // Returns once the economy has acted on rows 1..row.
  void AwaitRows(int32_t row);
  // The campaigns the economy launched on `row`, once AwaitRows has covered
  // it: every campaign of the row, so the combat pass visits only these cells.
  RowCampaigns CampaignsOn(int32_t row) const {
    return {scratch_.campaignCols.data() + CellIndex(row, 0), scratch_.campaignsOnRow[static_cast<std::size_t>(row)]};
  }

 private:
  Workers& workers_;
  EconomyScratch& scratch_;
};

}  // namespace virmal
