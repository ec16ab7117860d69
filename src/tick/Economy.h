#pragma once
// The economy pass: every city earns or pays, then takes one action.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "tick/Income.h"
#include "tick/Workers.h"
#include "world/Random.h"
#include "world/RowGate.h"
#include "world/World.h"

namespace virmal {

void RunEconomy(World& world, Rng& rng);
void CollectIncome(World& world, int32_t i, int32_t j);
void ChooseCityAction(World& world, Rng& rng, int32_t i, int32_t j);
// True when a level was built; false leaves the city untouched.
bool BuildFortress(World& world, int32_t i, int32_t j);
// The same with the capital's Size as it stood when the pass began, for the
// shared pass, whose later cities act while its last steps clear the sizes.
bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize);
void RecruitWarriors(World& world, int32_t i, int32_t j);
void DispatchTroops(World& world, Rng& rng, int32_t i, int32_t j);
// Tries direction d, then the next ones in cyclic order until d0 comes round again.
void SendTroops(World& world, Rng& rng, int32_t i, int32_t j, int d, int d0);

// The first neighbour of another state in the order SendTroops tries them;
// false when every neighbour on the map belongs to the home's own state.
// Inline, as it runs for a third of the cities of every tick.
inline bool FindTarget(const World& world, int32_t i, int32_t j, int d, int d0, int32_t& r, int32_t& c) {
  constexpr int32_t kRowStep[4] = {-1, 0, 0, 1};  // up, left, right, down
  constexpr int32_t kColStep[4] = {0, -1, 1, 0};
  const Gostvo& home = world.Gos[i][j];
  // Written as a loop; it tries the same directions as the recursive rule, at most four.
  for (;;) {
    r = i + kRowStep[d];
    c = j + kColStep[d];
    const bool onMap = r >= 1 && r <= world.N && c >= 1 && c <= world.M;
    if (onMap) {
      const Gostvo& neighbour = world.Gos[r][c];
      // States are told apart by their capital's position here, not by name.
      if (neighbour.CapRow != home.CapRow || neighbour.CapCol != home.CapCol) return true;
    }
    d = (d + 1) % 4;
    if (d == d0) return false;
  }
}

// Sends all but x per cent of the home's warriors against (r, c).
void LaunchCampaign(World& world, int32_t i, int32_t j, int32_t r, int32_t c, uint32_t x);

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
