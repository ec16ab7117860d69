/*
 * Settles the leader's name in the world first, since the status line, the log and the next call's
 * comparison all read it from there.
 */
#include "log/LogTexts.h"
#include "view/View.h"

namespace virmal {

void ShowLeader(World& world, const Tally& tally, EventLog& log, MapCanvas* canvas) {
  using namespace texts;
  if (tally.leader) world.BiggestName = tally.leader->Name;
  if (canvas) {
    // Room for the longest name, so the copy below needs no bounds check.
    char status[kStatusOpen.size + StateName::kCapacity + kStatusTail.size];
    std::size_t n = 0;
    for (std::string_view piece : {kStatusOpen.View(), world.BiggestName.View(), kStatusTail.View()}) {
      for (char ch : piece) status[n++] = ch;
    }
    canvas->ShowStatus(std::string_view(status, n));
  }
  if (!(world.BiggestName == world.PrevBiggestName)) {
    log.NewLeader(world.BiggestName, world.PrevBiggestName);
  }
  // Stored only after the comparison above; any earlier and no change would be logged.
  world.PrevBiggestName = world.BiggestName;
  if (canvas) {
    for (int32_t r = 1; r <= world.N; ++r) {
      for (int32_t c = 1; c <= world.M; ++c) {
        const Gostvo& city = world.Gos[r][c];
        if (city.IsCapital) {
          canvas->DrawName((c - 1) * world.CellW + world.CellW / 4, (r - 1) * world.CellH + world.CellH / 4,
                           city.Name);
        }
      }
    }
  }
}

}  // namespace virmal
