/*
 * Draws the reached ticks as columns of state counts with a marker on the tick shown, and turns a
 * mouse position back into a tick. Painting and picking use the same inner track and round to the
 * nearest, so the two mappings match. The widget keeps no run data: its callbacks supply the span
 * and the history whenever they are needed.
 */
#include "window/TimelineBar.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QMouseEvent>

#include "render/GlyphCache.h"
#include "window/Toolkit.h"

namespace virmal {
namespace {

constexpr int kPad = 2;
const QColor kGround(20, 20, 24);
const QColor kText(245, 245, 240);
const QColor kStates(90, 140, 210);
const QColor kShown(255, 210, 60);

// The part of the bar that stands for the ticks.
QRect Track(const QRect& bar) { return bar.adjusted(kPad + 1, kPad, -kPad - 1, -kPad); }

int XOfTick(const QRect& track, const TimelineSpan& span, uint64_t tick) {
  // At least 1, so that a run still at its first tick does not divide by zero; its share is 0, the
  // left edge.
  const uint64_t ticks = std::max<uint64_t>(span.furthest - span.first, 1);
  const double share = static_cast<double>(std::clamp(tick, span.first, span.furthest) - span.first) / ticks;
  return track.left() + static_cast<int>(share * (track.width() - 1) + 0.5);
}

}  // namespace

// The inverse of XOfTick. On a track 101 pixels wide with ticks 100 to 300, 25 pixels from the
// left is a share of 0.25, hence tick 150. The share is clamped, so a drag past either end gives
// the first or the furthest tick.
uint64_t TickAtBar(const QRect& bar, const TimelineSpan& span, int x) {
  const QRect track = Track(bar);
  const double share = std::clamp(static_cast<double>(x - track.left()) / std::max(track.width() - 1, 1), 0.0, 1.0);
  return span.first + static_cast<uint64_t>(share * static_cast<double>(span.furthest - span.first) + 0.5);
}

void PaintTimelineBar(QPainter& painter, const QRect& bar, const TimelineSpan& span, const RunHistory& history) {
  painter.save();
  painter.setClipRect(bar);
  painter.fillRect(bar, kGround);
  const QRect track = Track(bar);
  // The most states of the ticks under each column: a moment of many states
  // or of few stays visible however long the run.
  std::vector<int32_t> column(static_cast<std::size_t>(std::max(track.width(), 1)), -1);
  auto mark = [&](uint64_t tick, int32_t states) {
    // XOfTick would clamp an outside tick onto an end column and raise that column wrongly.
    if (tick < span.first || tick > span.furthest) return;
    int32_t& most = column[static_cast<std::size_t>(XOfTick(track, span, tick) - track.left())];
    most = std::max(most, states);
  };
  mark(span.first, span.firstStates);
  // At least 1 because the column heights are divided by it.
  int32_t peak = std::max(span.firstStates, 1);
  for (const TickPoint& point : history.Points()) {
    mark(point.tick, point.states);
    peak = std::max(peak, point.states);
  }
  painter.setPen(kStates);
  for (int k = 0; k < static_cast<int>(column.size()); ++k) {
    // -1 means that no known tick fell on this column, which is left bare; a count of 0 still gets
    // one pixel.
    if (column[static_cast<std::size_t>(k)] < 0) continue;
    // With a peak of 40 and a track 20 high, 10 states give 5 pixels.
    const int h = std::max(1, column[static_cast<std::size_t>(k)] * track.height() / peak);
    painter.drawLine(track.left() + k, track.bottom(), track.left() + k, track.bottom() - h + 1);
  }
  QFont font = WindowFont();
  font.setPixelSize(std::clamp(track.height() - 2, 9, 13));
  painter.setFont(font);
  painter.setPen(kText);
  const QFontMetrics metrics(font);
  // drawText takes the baseline, so the ascent is added to the top of the centred line.
  painter.drawText(track.left() + 4, track.top() + (track.height() - metrics.height()) / 2 + metrics.ascent(),
                   QStringLiteral(u"такт %1 из %2").arg(span.shown).arg(span.furthest));
  const int x = XOfTick(track, span, span.shown);
  // Drawn last, so that neither the columns nor the text hide the marker.
  painter.fillRect(QRect(x - 1, bar.top(), 3, bar.height()), kShown);
  painter.restore();
}

TimelineStrip::TimelineStrip(QWidget* form) : QWidget(form) {}

int TimelineStrip::WidthIn(int stripWidth) { return std::clamp(stripWidth / 2, 120, 480); }

void TimelineStrip::paintEvent(QPaintEvent*) {
  if (!Span || !History) return;
  QPainter painter(this);
  PaintTimelineBar(painter, rect(), Span(), History());
}

void TimelineStrip::Pick(int x) {
  // Without a span there is no tick to work out, and without OnPick nobody to tell.
  if (!Span || !OnPick) return;
  const uint64_t tick = TickAtBar(rect(), Span(), x);
  tk::RunGuarded(this, [&] { OnPick(tick); });
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Pick(static_cast<int>(event->position().x()));
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
  // A move event has no button of its own, so the held buttons are tested instead.
  if (event->buttons() & Qt::LeftButton) Pick(static_cast<int>(event->position().x()));
}

}  // namespace virmal
