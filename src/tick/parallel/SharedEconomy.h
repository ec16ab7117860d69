#pragma once
// The economy pass shared by a thread team, byte for byte the same as RunEconomy.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "tick/Economy.h"
#include "tick/parallel/RowGate.h"
#include "tick/parallel/Workers.h"
#include "world/World.h"

namespace virmal {

// Scratch of the shared economy pass (RunEconomyInParallel), one entry per
// cell index, kept between ticks so that a tick allocates nothing. Each of
// the two ordered walks reads one small record per city and writes one, and
// nothing else, since each of their bytes comes from or goes to another core.
struct EconomyScratch {
  // What the tribute walk reads of a city, filled by the threads.
  struct Walk {
    uint32_t tributeGold;
    uint32_t tributeFood;
    uint32_t capital;  // the cell the tribute goes to
  };
  // The tribute a city holds when it acts: what the cities before it paid
  // it, and its own share when it is its own capital.
  struct Turn {
    uint32_t beforeGold;
    uint32_t beforeFood;
  };
  std::vector<uint8_t> march;        // has warriors | has a neighbour of another state: how many draws
  std::vector<int32_t> stateSize;    // the Size of the city's capital as the pass began
  std::vector<uint32_t> drawState;   // the generator's state when the city's turn comes
  std::vector<Walk> walk;
  std::vector<Turn> turns;
  std::vector<uint32_t> ownGold;     // the city's own income
  std::vector<uint32_t> ownFood;
  // All the tribute of the tick; 0 between passes, as the last steps leave them.
  std::vector<uint32_t> receivedGold;
  std::vector<uint32_t> receivedFood;
  // The columns whose cities launch a campaign, row by row from the row's
  // first cell index on, and how many there are on each row.
  std::vector<uint8_t> campaignCols;
  std::array<int32_t, kGridSide> campaignsOnRow{};
  // How far the work has got, for the parts that wait on it.
  std::array<std::atomic<bool>, kMaxMapSide> markedBlocks{};  // per block of rows
  std::array<std::atomic<bool>, kMaxMapSide> earnedBlocks{};
  std::array<std::atomic<bool>, kMaxMapSide> actedBlocks{};
  std::array<std::atomic<bool>, kMaxMapSide> summedBlocks{};
  std::atomic<int32_t> rowsDrawn{0};
  // The pass's parts in the order they are taken, for a map of `blocks` blocks of rows.
  struct Step {
    enum Kind : uint8_t { kMark, kEarn, kSum, kAct, kLater } kind;
    int block;
  };
  std::vector<Step> schedule;
  std::array<int, kMaxMapSide> actPart{};  // where each block's actions stand in it
  void Plan(int blockCount);
  int blocks = 0;
  int32_t rows = 0;
  bool clearSizes = false;
  int blocksKnownActed = 0;  // the caller's own count, for EconomyGate
  std::function<void(int)> job;  // the pass's parts, alive until it finishes
};

inline uint32_t CellIndex(int32_t r, int32_t c) { return static_cast<uint32_t>(r * kGridSide + c); }

// The same pass as RunEconomy, byte for byte, shared by the threads of `workers`.
void RunEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch);

// The same in steps, so that the combat pass can start behind it. Start
// returns once every draw is made; the other threads are then still acting on
// the lower rows. The gate tells the combat pass when the rows it is about to
// read have acted; the cities' gold and food, which the combat pass never
// reads nor writes, may still be taking tribute. With `clearSizes` the pass
// also sets every Size to 0 once every income is made, for the combat pass,
// which then only visits the cells with a campaign; the gate needs it.
// Finish waits for all of it.
void StartEconomyInParallel(World& world, Rng& rng, Workers& workers, EconomyScratch& scratch,
                            bool clearSizes = false);
void FinishEconomyInParallel(Workers& workers, EconomyScratch& scratch);

class EconomyGate : public RowGate {
 public:
  EconomyGate(Workers& workers, EconomyScratch& scratch) : workers_(workers), scratch_(scratch) {}
  void AwaitRows(int32_t row) override;
  RowCampaigns CampaignsOn(int32_t row) const override {
    return {scratch_.campaignCols.data() + CellIndex(row, 0), scratch_.campaignsOnRow[static_cast<std::size_t>(row)]};
  }

 private:
  Workers& workers_;
  EconomyScratch& scratch_;
};

}  // namespace virmal
