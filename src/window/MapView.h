#pragma once
// Where the map stands in the window: the zoom and the point shown in the
// middle, and from them the transform from the designed picture's pixels to
// the window's. At the designed zoom the designed view is the picture as
// drawn, and the clear view fits square cells, centred.
#include <optional>

#include <QPointF>
#include <QSize>
#include <QTransform>

#include "window/MapMarks.h"
#include "world/World.h"

namespace virmal {

// The side of a clear view's square cell that fits the whole map into `area`.
int ClearCellSide(const World& world, QSize area);

// The transform of the clear view fitted to `area`: designed picture pixels to the area's.
QTransform FittedClearTransform(const World& world, QSize area);

class MapView {
 public:
  static constexpr double kMostZoom = 64;

  // Picture pixels to widget pixels, for a picture of `picture` pixels shown in `widget`.
  QTransform Transform(const World& world, QSize widget, QSize picture, bool clear) const;
  bool Fitted() const { return !center_; }
  double Zoom() const { return zoom_; }

  // Multiplies the zoom by `factor`, the picture point under `at` staying there.
  void ZoomAt(const World& world, QSize widget, QSize picture, bool clear, QPointF at, double factor);
  // Moves the map by `delta` widget pixels.
  void PanBy(const World& world, QSize widget, QSize picture, bool clear, QPointF delta);
  // The designed zoom and place again.
  void Fit() {
    zoom_ = 1;
    center_.reset();
  }

  // The city under a widget point, and where a city stands in the widget.
  std::optional<Cell> CellAt(const World& world, QSize widget, QSize picture, bool clear, QPointF at) const;
  QRectF CellRect(const World& world, QSize widget, QSize picture, bool clear, Cell cell) const;

 private:
  void Clamp(const World& world, QSize widget, QSize picture, bool clear);

  double zoom_ = 1;
  std::optional<QPointF> center_;  // in picture pixels; none at the designed zoom
};

}  // namespace virmal
