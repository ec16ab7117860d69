#pragma once
// The timeline bar: the ticks reached so far, the number of states along
// them, so that the great moments show, and the tick shown; a click or a drag
// on it goes to a tick. It lies right under the information box, in its
// corner, never over the rest of the map.
#include <cstdint>

#include <QPainter>
#include <QRect>

#include "window/RunStats.h"

namespace virmal {

struct TimelineSpan {
  uint64_t first = 0;     // the run's first tick
  int32_t firstStates = 0;  // the states at it
  uint64_t furthest = 0;  // the furthest tick reached
  uint64_t shown = 0;
};

// Under `box` (the information box, or an empty rect when none is shown:
// then at its corner of `area`), flush with its right edge, a quarter of
// the area wide within bounds.
QRect TimelineBarRect(const QRect& area, const QRect& box);
// The tick under x on `bar`, within the ticks reached.
uint64_t TickAtBar(const QRect& bar, const TimelineSpan& span, int x);
void PaintTimelineBar(QPainter& painter, const QRect& bar, const TimelineSpan& span, const RunHistory& history);

}  // namespace virmal
