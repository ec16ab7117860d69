/*
 * Measures, places and paints the text boxes and the key table that lie over the map. Sizes come
 * from the metrics of OverlayFont, so the functions that just return a rectangle agree with those
 * that paint it, as long as both use that font. The painting functions save and restore the
 * painter, leaving the caller's font and pen as they were.
 */
#include "window/OverlayBox.h"

#include <algorithm>

#include <QFontMetrics>

#include "render/GlyphCache.h"

namespace virmal {
namespace {

constexpr int kPad = 6;
// An alpha of 205 out of 255 lets about a fifth of the map show through; the key table uses the
// opaque ground below instead.
const QColor kGround(20, 20, 24, 205);
const QColor kText(245, 245, 240);
const QColor kOpaqueGround(20, 20, 24);

// Two lines, the wider 100 pixels, with a line height of 16 give 100 + 12 + 2 = 114 by 32 + 12 =
// 44.
QSize TextSize(const QFontMetrics& metrics, const QStringList& lines) {
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // A pixel or two for the last glyph's overhang.
  return {width + 2 * kPad + 2, static_cast<int>(lines.size()) * metrics.height() + 2 * kPad};
}

QRect Placed(const QRect& area, QSize size, Place place, QPoint point) {
  QRect box(QPoint(0, 0), size);
  switch (place) {
    case Place::TopRight:
      box.moveTopRight(area.topRight() + QPoint(-8, 8));
      break;
    case Place::Center:
      box.moveCenter(area.center());
      break;
    case Place::NearPoint:
      // Below and right of the pointer, flipped where it would leave the map.
      box.moveTopLeft(point + QPoint(16, 18));
      // With the area's right edge at 799 and the pointer at x = 780, a box 120 wide would end at
      // 915, so its right edge moves to 772.
      if (box.right() > area.right()) box.moveRight(point.x() - 8);
      if (box.bottom() > area.bottom()) box.moveBottom(point.y() - 8);
      break;
  }
  // Left and top are settled last and win: a box larger than the area runs over at the right or
  // bottom, keeping the start of its text in view.
  box.moveLeft(std::max(box.left(), area.left()));
  box.moveTop(std::max(box.top(), area.top()));
  return box;
}

}  // namespace

QFont OverlayFont() {
  QFont font = WindowFont();
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QRect TextBoxRect(const QRect& area, const QStringList& lines, Place place, QPoint point) {
  return Placed(area, TextSize(QFontMetrics(OverlayFont()), lines), place, point);
}

// Finds a place that leaves `avoid` uncovered, trying the sides first and using the pointer just
// to line the box up along the other axis.
QRect TextBoxBesideRect(const QRect& area, const QStringList& lines, const QRect& avoid, QPoint pointer) {
  const QSize size = TextSize(QFontMetrics(OverlayFont()), lines);
  constexpr int kGap = 10;
  QRect box(QPoint(0, 0), size);
  // Right of the city, else left of it, else below or above it.
  if (avoid.right() + kGap + size.width() <= area.right()) {
    box.moveLeft(avoid.right() + kGap);
  } else if (avoid.left() - kGap - size.width() >= area.left()) {
    box.moveRight(avoid.left() - kGap);
  } else {
    // The inner max keeps clamp's upper bound from falling below its lower one when the box is
    // wider than the area, which would be undefined.
    box.moveLeft(std::clamp(pointer.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() - size.width())));
    if (avoid.bottom() + kGap + size.height() <= area.bottom()) {
      box.moveTop(avoid.bottom() + kGap);
    } else {
      box.moveBottom(avoid.top() - kGap);
    }
    return box;
  }
  // About a third of the box stands above the pointer: at y = 300 a box 90 high starts at 270,
  // unless the area's edges push it back.
  box.moveTop(std::clamp(pointer.y() - size.height() / 3, area.top(), std::max(area.top(), area.bottom() - size.height())));
  return box;
}

QRect PaintTextBoxBeside(QPainter& painter, const QRect& area, const QStringList& lines, const QRect& avoid,
                         QPoint pointer) {
  if (lines.isEmpty()) return {};
  const QRect box = TextBoxBesideRect(area, lines, avoid, pointer);
  painter.save();
  const QFont font = OverlayFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  painter.fillRect(box, kGround);
  painter.setPen(kText);
  // drawText takes the baseline, not the top of the text, hence the ascent.
  int y = box.top() + kPad + metrics.ascent();
  for (const QString& line : lines) {
    painter.drawText(box.left() + kPad, y, line);
    y += metrics.height();
  }
  painter.restore();
  return box;
}

QRect PaintTextBox(QPainter& painter, const QRect& area, const QStringList& lines, Place place, QPoint point) {
  if (lines.isEmpty()) return {};
  painter.save();
  const QFont font = OverlayFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  // Uses the same font and placing as TextBoxRect, so that function foretells this box for equal
  // arguments.
  const QRect box = Placed(area, TextSize(metrics, lines), place, point);
  painter.fillRect(box, kGround);
  painter.setPen(kText);
  int y = box.top() + kPad + metrics.ascent();
  for (const QString& line : lines) {
    painter.drawText(box.left() + kPad, y, line);
    y += metrics.height();
  }
  painter.restore();
  return box;
}

void PaintKeyTable(QPainter& painter, const QRect& area, const QString& title,
                   const std::vector<std::pair<QString, QString>>& rows) {
  painter.save();
  QFont font = OverlayFont();
  font.setPixelSize(15);
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(font), boldMetrics(bold);
  int keys = 0, meanings = 0;
  for (const auto& [key, meaning] : rows) {
    // Measured in bold, as the keys are drawn; the meanings use the regular metrics. The widest
    // key sets where the second column begins.
    keys = std::max(keys, boldMetrics.horizontalAdvance(key));
    meanings = std::max(meanings, metrics.horizontalAdvance(meaning));
  }
  const int gap = 3 * kPad;
  const int line = std::max(metrics.height(), boldMetrics.height()) + 2;
  const int width = std::max(keys + gap + meanings, boldMetrics.horizontalAdvance(title)) + 4 * kPad;
  // The two extra lines are the title and the blank one below it: 10 rows at 20 pixels a line make
  // 12 * 20 + 18 = 258.
  const int height = static_cast<int>(rows.size() + 2) * line + 3 * kPad;
  QRect box(0, 0, width, height);
  box.moveCenter(area.center());
  painter.fillRect(box, kOpaqueGround);
  painter.setPen(kText);
  int y = box.top() + 2 * kPad + boldMetrics.ascent();
  painter.setFont(bold);
  painter.drawText(box.left() + 2 * kPad, y, title);
  // Skips the title's line and the blank line counted in the height.
  y += 2 * line;
  for (const auto& [key, meaning] : rows) {
    painter.setFont(bold);
    painter.drawText(box.left() + 2 * kPad, y, key);
    painter.setFont(font);
    painter.drawText(box.left() + 2 * kPad + keys + gap, y, meaning);
    y += line;
  }
  painter.restore();
}

}  // namespace virmal
