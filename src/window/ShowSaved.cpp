// --load in the window: the saved map and its tick are shown at once, drawn
// as its last tick drew it, on a copy: the world Старт continues is the one
// read, untouched, and its log gets no line of this picture.
#include "view/View.h"
#include "window/Main.h"
#include "world/Tally.h"

namespace virmal {

void TFmMain::ShowSavedWorld() {
  if (!settings_.load) return;
  World shown = *settings_.load->world;
  if (shown.N <= 0 || shown.M <= 0) return;
  shown.CellW = ImScene->width() / shown.M;
  shown.CellH = ImScene->height() / shown.N;
  EventLog unwritten;  // without an output its lines are dropped
  const Tally tally = TallyWorld(shown);
  DrawMap(shown, picture_.get());
  ShowLeader(shown, tally, unwritten, picture_.get());
  picture_->Render();
  ShowFrame(true);
}

std::string TFmMain::FileStem() const {
  // A continued world is named by the tick it was saved at: its generator's state is no seed to repeat it by.
  const std::string source = settings_.load ? "virmal-load" + std::to_string(settings_.load->world->TicksDone)
                                            : "virmal-seed" + std::to_string(seed_);
  return source + "-tick" + std::to_string(world_->N > 0 ? world_->TicksDone
                                                          : settings_.load ? settings_.load->world->TicksDone : 0);
}

}  // namespace virmal
