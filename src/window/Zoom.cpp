// Zoom and pan: the wheel around the pointer, the keys around the map's
// middle, a drag; 0 fits the map back. Only the view changes: the picture,
// the log and the world are as they were.
#include <cmath>

#include "window/InfoStrip.h"
#include "window/Main.h"

namespace virmal {
namespace {

constexpr double kStep = 1.25;  // a notch or a key
const QColor kGround(0x4A, 0x4E, 0x54);  // the clear view's margins

}  // namespace

void TFmMain::ApplyView() {
  const bool clear = clearView_ && world_->N > 0;
  if (view_.Fitted() && !clear) {
    ImScene->SetView(std::nullopt);
  } else {
    // The clear view covers the whole control itself.
    ImScene->SetView(view_.Transform(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), clear),
                     !clear, kGround);
  }
  clearTick_ = UINT64_MAX;
  // While the run goes the next frame draws it, soon enough: a wheel turned fast draws it once a frame, not once a notch.
  if (clearView_ && world_->N > 0 && State() == Phase::Running) {
    if (!showLater_.isActive()) showLater_.start(16);
  } else if (clearView_ && world_->N > 0) {
    clearLabels_ = RenderClearView(
        *world_, view_.Transform(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), true),
        ImScene->width(), ImScene->height(), clearPicture_);
    clearTick_ = world_->TicksDone;
  }
  ImScene->Invalidate();
}

void TFmMain::WheelMap(QPoint at, double notches) {
  if (world_->N <= 0) return;
  view_.ZoomAt(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), clearView_, at,
               std::pow(kStep, notches));
  ApplyView();
}

void TFmMain::ZoomInKey() { WheelMap(ImScene->rect().center(), 1); }

void TFmMain::ZoomOutKey() { WheelMap(ImScene->rect().center(), -1); }

void TFmMain::FitKey() {
  view_.Fit();
  ApplyView();
}

void TFmMain::PlaceStrip() {
  if (!strip_) return;
  // Between the status line and the buttons, in the strip below the map.
  const QRect status = LastTextRect();
  const int left = status.isValid() ? status.right() + 24 : 8;
  const int top = ImScene->geometry().bottom() + 1;
  strip_->Place(left, BtnPause->geometry().left() - 8, top, height() - top);
  PlaceTimeline();
}

}  // namespace virmal
