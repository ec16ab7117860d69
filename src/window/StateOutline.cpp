/*
 * Outlines one state on the map by gathering the border sides of its cells and stroking them all
 * in two passes. The scale overload only builds a transform for the other one. Sides are computed
 * in the world's own cell pixels and mapped before drawing, so the pen widths don't grow with the
 * zoom that the transform carries.
 */
#include <vector>

#include <QLineF>
#include <QPen>

#include "window/MapMarks.h"

namespace virmal {

void PaintStateOutline(QPainter& painter, const World& world, Cell capital, double sx, double sy) {
  PaintStateOutline(painter, world, capital, QTransform::fromScale(sx, sy));
}

void PaintStateOutline(QPainter& painter, const World& world, Cell capital, const QTransform& toPainter) {
  auto belongs = [&](int32_t r, int32_t c) {
    // Rows and columns count from 1. Neighbours off the map are refused before City is asked for
    // them, which also gives edge cells their outer side.
    if (r < 1 || r > world.N || c < 1 || c > world.M) return false;
    const Gostvo& city = world.City(r, c);
    return city.CapRow == capital.first && city.CapCol == capital.second;
  };
  // Every side of the state's cells that faces another state or the edge of the map.
  std::vector<QLineF> edges;
  const double w = world.CellW, h = world.CellH;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      if (!belongs(r, c)) continue;
      // With cells 10 wide and 8 high, row 2, column 3 spans x 20 to 30 and y 8 to 16.
      const double x1 = (c - 1) * w, y1 = (r - 1) * h, x2 = c * w, y2 = r * h;
      if (!belongs(r - 1, c)) edges.push_back(toPainter.map(QLineF(x1, y1, x2, y1)));
      if (!belongs(r + 1, c)) edges.push_back(toPainter.map(QLineF(x1, y2, x2, y2)));
      if (!belongs(r, c - 1)) edges.push_back(toPainter.map(QLineF(x1, y1, x1, y2)));
      if (!belongs(r, c + 1)) edges.push_back(toPainter.map(QLineF(x2, y1, x2, y2)));
    }
  }
  painter.save();
  // Black under white: seen on light and dark states alike.
  painter.setPen(QPen(QColor(0, 0, 0), 4, Qt::SolidLine, Qt::SquareCap));
  // All the black goes down before any white, or a later side's black would cut across white at
  // the corners.
  painter.drawLines(edges.data(), static_cast<int>(edges.size()));
  painter.setPen(QPen(QColor(255, 255, 255), 2, Qt::SolidLine, Qt::SquareCap));
  painter.drawLines(edges.data(), static_cast<int>(edges.size()));
  painter.restore();
}

}  // namespace virmal
