#include "window/TimelineBar.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>

#include "window/OverlayBox.h"

namespace virmal {
namespace {

constexpr int kPad = 6;
constexpr int kLeastWidth = 360;
constexpr int kMostWidth = 640;
constexpr int kTrackHeight = 36;
const QColor kGround(20, 20, 24, 205);
const QColor kText(245, 245, 240);
const QColor kStates(120, 170, 230);
const QColor kShown(255, 210, 60);

// The part of the bar that stands for the ticks.
QRect Track(const QRect& bar) {
  return QRect(bar.left() + kPad, bar.top() + kPad, bar.width() - 2 * kPad, kTrackHeight);
}

int XOfTick(const QRect& track, const TimelineSpan& span, uint64_t tick) {
  const uint64_t ticks = std::max<uint64_t>(span.furthest - span.first, 1);
  const double share = static_cast<double>(std::clamp(tick, span.first, span.furthest) - span.first) / ticks;
  return track.left() + static_cast<int>(share * (track.width() - 1) + 0.5);
}

}  // namespace

QRect TimelineBarRect(const QRect& area, const QRect& box) {
  const QFontMetrics metrics(OverlayFont());
  const int height = kTrackHeight + metrics.height() + 3 * kPad;
  // Its own width, not the box's, which changes with its text: a tick keeps its place on the bar.
  const int width = std::min(std::clamp(area.width() / 4, kLeastWidth, kMostWidth), area.width());
  QRect bar(0, 0, width, height);
  if (box.isEmpty()) {
    bar.moveTopRight(area.topRight() + QPoint(-8, 8));
  } else {
    bar.moveTopRight(QPoint(box.right(), box.bottom() + 1));
  }
  bar.moveLeft(std::max(bar.left(), area.left()));
  return bar;
}

uint64_t TickAtBar(const QRect& bar, const TimelineSpan& span, int x) {
  const QRect track = Track(bar);
  const double share = std::clamp(static_cast<double>(x - track.left()) / std::max(track.width() - 1, 1), 0.0, 1.0);
  return span.first + static_cast<uint64_t>(share * static_cast<double>(span.furthest - span.first) + 0.5);
}

void PaintTimelineBar(QPainter& painter, const QRect& bar, const TimelineSpan& span, const RunHistory& history) {
  painter.save();
  // Nothing of it, the text included, ever reaches beyond its box.
  painter.setClipRect(bar);
  painter.fillRect(bar, kGround);
  const QRect track = Track(bar);
  painter.fillRect(track, QColor(255, 255, 255, 30));
  // The most states of the ticks under each column: a moment of many states
  // or of few stays visible however long the run.
  std::vector<int32_t> column(static_cast<std::size_t>(std::max(track.width(), 1)), -1);
  auto mark = [&](uint64_t tick, int32_t states) {
    if (tick < span.first || tick > span.furthest) return;
    int32_t& most = column[static_cast<std::size_t>(XOfTick(track, span, tick) - track.left())];
    most = std::max(most, states);
  };
  mark(span.first, span.firstStates);
  int32_t peak = std::max(span.firstStates, 1);
  for (const TickPoint& point : history.Points()) {
    mark(point.tick, point.states);
    peak = std::max(peak, point.states);
  }
  painter.setPen(kStates);
  for (int k = 0; k < static_cast<int>(column.size()); ++k) {
    if (column[static_cast<std::size_t>(k)] < 0) continue;
    const int h = std::max(1, column[static_cast<std::size_t>(k)] * track.height() / peak);
    painter.drawLine(track.left() + k, track.bottom(), track.left() + k, track.bottom() - h + 1);
  }
  const int x = XOfTick(track, span, span.shown);
  painter.fillRect(QRect(x - 1, track.top() - 2, 3, track.height() + 4), kShown);
  const QFont font = OverlayFont();
  painter.setFont(font);
  painter.setPen(kText);
  const QFontMetrics metrics(font);
  painter.drawText(bar.left() + kPad, track.bottom() + kPad + metrics.ascent(),
                   QStringLiteral(u"Такт %1 из %2 · государств до %3")
                       .arg(span.shown)
                       .arg(span.furthest)
                       .arg(peak));
  painter.restore();
}

}  // namespace virmal
