/*
 * Turns a zoom and an optional centre into the transform from picture to widget pixels, and
 * inverts it to find the city under a point. A Frame holds the scale and extent at zoom 1 for the
 * view in use; Transform multiplies in the zoom and puts the centre in the widget's middle.
 * Zooming and panning store a new centre and clamp it, while an empty centre means the fitted
 * view.
 */
#include "window/MapView.h"

#include <algorithm>
#include <cmath>

namespace virmal {
namespace {

struct Frame {
  double kx, ky;    // widget pixels a picture pixel
  QSizeF extent;    // what may be shown, in picture pixels
  QPointF middle;   // the picture point in the widget's middle when fitted
};

// The clear view measures its extent from the cells alone, so `picture` counts just for the
// designed view or a world without cells.
Frame FrameOf(const World& world, QSize widget, QSize picture, bool clear) {
  const double w = std::max(1, picture.width()), h = std::max(1, picture.height());
  if (clear && world.N > 0 && world.CellW > 0 && world.CellH > 0) {
    const double side = ClearCellSide(world, widget);
    const QSizeF map(double(world.M) * world.CellW, double(world.N) * world.CellH);
    return {side / world.CellW, side / world.CellH, map, {map.width() / 2, map.height() / 2}};
  }
  return {widget.width() / w, widget.height() / h, QSizeF(w, h), {w / 2, h / 2}};
}

}  // namespace

int ClearCellSide(const World& world, QSize area) {
  if (world.N <= 0 || world.M <= 0) return 1;
  // An 800 x 600 area for 50 rows of 100 columns gives min(8, 12) = 8. The floor of 1 keeps the
  // scale above zero when the map has more cells than the area has pixels.
  return std::max(1, std::min(area.width() / world.M, area.height() / world.N));
}

QTransform FittedClearTransform(const World& world, QSize area) {
  return MapView().Transform(world, area, area, true);
}

QTransform MapView::Transform(const World& world, QSize widget, QSize picture, bool clear) const {
  const Frame frame = FrameOf(world, widget, picture, clear);
  const double kx = frame.kx * zoom_, ky = frame.ky * zoom_;
  const QPointF c = center_.value_or(frame.middle);
  // Whole pixels for the fitted clear view, so that every cell has the same side.
  double dx = widget.width() / 2.0 - c.x() * kx, dy = widget.height() / 2.0 - c.y() * ky;
  if (!center_) dx = std::floor(dx), dy = std::floor(dy);
  return QTransform(kx, 0, 0, ky, dx, dy);
}

void MapView::Clamp(const World& world, QSize widget, QSize picture, bool clear) {
  if (!center_) return;
  const Frame frame = FrameOf(world, widget, picture, clear);
  const double kx = frame.kx * zoom_, ky = frame.ky * zoom_;
  auto along = [](double c, double extent, double k, double shown) {
    const double half = shown / (2 * k);
    // For an extent of 1000 at k = 2 in 800 widget pixels, half is 200 and c stays within
    // 200..800. An extent of 400 or less is centred, which also keeps clamp's bounds in order.
    return extent <= 2 * half ? extent / 2 : std::clamp(c, half, extent - half);
  };
  center_ = QPointF(along(center_->x(), frame.extent.width(), kx, widget.width()),
                    along(center_->y(), frame.extent.height(), ky, widget.height()));
}

void MapView::ZoomAt(const World& world, QSize widget, QSize picture, bool clear, QPointF at, double factor) {
  const double zoom = std::clamp(zoom_ * factor, 1.0, kMostZoom);
  if (zoom <= 1.0) {
    Fit();
    return;
  }
  // Taken before zoom_ changes, because Transform reads it.
  const QTransform before = Transform(world, widget, picture, clear);
  const QPointF under = before.inverted().map(at);
  const Frame frame = FrameOf(world, widget, picture, clear);
  zoom_ = zoom;
  const double kx = frame.kx * zoom_, ky = frame.ky * zoom_;
  // Solves Transform for the centre: picture x 300 under widget x 600, 800 wide at kx = 2, gives
  // 300 - 200 / 2 = 200.
  center_ = QPointF(under.x() - (at.x() - widget.width() / 2.0) / kx, under.y() - (at.y() - widget.height() / 2.0) / ky);
  Clamp(world, widget, picture, clear);
}

void MapView::PanBy(const World& world, QSize widget, QSize picture, bool clear, QPointF delta) {
  if (!center_) return;  // the whole map is in view
  const Frame frame = FrameOf(world, widget, picture, clear);
  *center_ -= QPointF(delta.x() / (frame.kx * zoom_), delta.y() / (frame.ky * zoom_));
  Clamp(world, widget, picture, clear);
}

std::optional<Cell> MapView::CellAt(const World& world, QSize widget, QSize picture, bool clear, QPointF at) const {
  const QPointF p = Transform(world, widget, picture, clear).inverted().map(at);
  // Tested before the casts, which cut toward zero and would turn -0.5 into pixel 0.
  if (p.x() < 0 || p.y() < 0) return std::nullopt;
  return virmal::CellAt(world, QPoint(static_cast<int>(p.x()), static_cast<int>(p.y())));
}

QRectF MapView::CellRect(const World& world, QSize widget, QSize picture, bool clear, Cell cell) const {
  // Cells count from 1, so row 1, column 1 starts at the picture's origin.
  const QRectF inPicture(double(cell.second - 1) * world.CellW, double(cell.first - 1) * world.CellH, world.CellW,
                         world.CellH);
  return Transform(world, widget, picture, clear).mapRect(inPicture);
}

}  // namespace virmal
