#pragma once
// The timeline bar: the ticks reached so far, the number of states along
// them, so that the great moments show, and the tick shown; a click or a drag
// on it goes to a tick. It stands in the strip below the map, at the right of
// the information, never over the map.
#include <cstdint>
#include <functional>

#include <QPainter>
#include <QRect>
#include <QWidget>

#include "window/RunStats.h"

namespace virmal {

struct TimelineSpan {
  uint64_t first = 0;       // the run's first tick
  int32_t firstStates = 0;  // the states at it
  uint64_t furthest = 0;    // the furthest tick reached
  uint64_t shown = 0;
};

// The tick under x on `bar`, within the ticks reached.
uint64_t TickAtBar(const QRect& bar, const TimelineSpan& span, int x);
void PaintTimelineBar(QPainter& painter, const QRect& bar, const TimelineSpan& span, const RunHistory& history);

class TimelineStrip : public QWidget {
 public:
  explicit TimelineStrip(QWidget* form);
  // Asked for each time it paints or is clicked.
  std::function<TimelineSpan()> Span;
  std::function<const RunHistory&()> History;
  // A click, or a drag with the left button, at this tick.
  std::function<void(uint64_t)> OnPick;
  // Its width in a strip `stripWidth` wide.
  static int WidthIn(int stripWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Pick(int x);
};

}  // namespace virmal
