// Going back and forth over the ticks reached: ←, PgUp, PgDn, Home and the
// timeline bar. A tick before the furthest is rebuilt from the nearest
// checkpoint, or replayed on from the tick shown when that is nearer; the
// event log is never written for it again.
#include <algorithm>

#include "driver/RunLoop.h"
#include "window/InfoStrip.h"
#include "window/Main.h"
#include "window/TimelineBar.h"

namespace virmal {
namespace {

constexpr uint64_t kPageTicks = 100;

// Renders each replayed tick's picture before the next tick draws: a picture
// drawn by threads keeps a tick's drawing until it is rendered.
class RenderEachTick : public RunHook {
 public:
  explicit RenderEachTick(PictureCanvas& picture) : picture_(picture) {}
  bool AfterTick(const World&, const TickResult&) override {
    picture_.Render();
    return true;
  }

 private:
  PictureCanvas& picture_;
};

}  // namespace

void TFmMain::StepBackKey() {
  const Phase phase = State();
  if (Busy() || (phase != Phase::Paused && phase != Phase::Over)) return;
  if (world_->TicksDone <= timeline_.First()) {
    Say(QStringLiteral(u"Это начало прогона: такт %1").arg(timeline_.First()));
    return;
  }
  GoToTick(world_->TicksDone - 1);
}

void TFmMain::PageBackKey() {
  const uint64_t now = world_->TicksDone;
  GoToTick(now > timeline_.First() + kPageTicks ? now - kPageTicks : timeline_.First());
}

void TFmMain::PageOnKey() { GoToTick(world_->TicksDone + kPageTicks); }

void TFmMain::HomeKey() { GoToTick(timeline_.First()); }

bool TFmMain::GoToTick(uint64_t target) {
  if (Busy() || State() == Phase::Waiting || !timeline_.Started()) return false;
  ticking_ = true;
  struct TickDone {
    bool& flag;
    ~TickDone() { flag = false; }
  } done{ticking_};
  // A running run stops where it is, as the pause button would stop it.
  racing_ = false;
  if (Timer1.Enabled()) Timer1.SetEnabled(false);
  ApplyPace();
  target = std::max(target, timeline_.First());
  const uint64_t now = world_->TicksDone;
  const uint64_t reached = std::min(target, timeline_.Furthest());
  const std::optional<uint64_t> nearest = timeline_.Kept().Nearest(reached);
  if (reached < now || (nearest && *nearest > now)) {
    RenderEachTick render(*picture_);
    if (!RebuildTick(timeline_.Kept(), reached, *world_, rng_, timeline_.ReplayLog(), picture_.get(), team_.get(),
                     &render)) {
      return false;
    }
    over_ = timeline_.Ended() && world_->TicksDone == timeline_.Furthest();
  }
  // On to the tick: replayed up to the furthest, run with the log past it.
  while (world_->TicksDone < target && !over_ && RunOneTick()) {
  }
  // Short of the end the run can go on from here.
  BtnPause->setVisible(!over_);
  BtnPause->setEnabled(!over_);
  BtnPause->setText(QStringLiteral(u"Продолжить"));
  SettleLog();
  rate_.Restart();
  ShowFrame(true);
  return world_->TicksDone == target;
}

}  // namespace virmal

namespace virmal {

void TFmMain::TimelineKey() {
  if (!timelineStrip_) {
    timelineStrip_ = new TimelineStrip(this);
    timelineStrip_->Span = [this] {
      return TimelineSpan{timeline_.First(), timeline_.FirstStates(), timeline_.Furthest(), world_->TicksDone};
    };
    timelineStrip_->History = [this]() -> const RunHistory& { return history_; };
    timelineStrip_->OnPick = [this](uint64_t tick) {
      if (timeline_.Started() && tick != world_->TicksDone) GoToTick(tick);
    };
  }
  timelineShown_ = !timelineShown_;
  PlaceStrip();
}

void TFmMain::PlaceTimeline() {
  if (!timelineStrip_) return;
  timelineStrip_->setVisible(timelineShown_ && strip_);
  if (!timelineShown_ || !strip_) return;
  // The strip gives up its right part; the information stays at its left.
  const QRect strip = strip_->geometry();
  const int width = TimelineStrip::WidthIn(strip.width());
  const QRect bar(strip.right() - width + 1, strip.top() + 1, width, std::max(strip.height() - 2, 8));
  strip_->Place(strip.left(), bar.left() - 8, strip.top(), strip.height());
  if (timelineStrip_->geometry() != bar) timelineStrip_->setGeometry(bar);
  timelineStrip_->update();
}

}  // namespace virmal

namespace virmal {

std::optional<uint64_t> TFmMain::TakenBack() const {
  if (!timeline_.Started() || world_->TicksDone >= timeline_.Furthest()) return std::nullopt;
  return world_->TicksDone;
}

}  // namespace virmal

namespace virmal {

std::optional<uint64_t> TFmMain::LogLinesShown() const {
  const std::optional<uint64_t> tick = TakenBack();
  if (!tick) return std::nullopt;
  const uint64_t lines = timeline_.LinesAt(*tick);
  return lines > logWindowBase_ ? lines - logWindowBase_ : 0;
}

}  // namespace virmal
