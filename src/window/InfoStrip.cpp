#include "window/InfoStrip.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "render/GlyphCache.h"

namespace virmal {
namespace {

constexpr int kGap = 14;

// As large as two rows fit in the strip, and never smaller than is read easily.
QFont StripFont(int height) {
  QFont font = WindowFont();
  font.setPixelSize(std::clamp(height / 2 - 1, 9, 13));
  return font;
}

}  // namespace

InfoStrip::InfoStrip(QWidget* form) : QWidget(form) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(true);
}

void InfoStrip::Place(int left, int right, int top, int height) {
  const QRect wanted(left, top, std::max(0, right - left), height);
  if (geometry() != wanted) setGeometry(wanted);
  update();
}

void InfoStrip::paintEvent(QPaintEvent*) {
  shown_.clear();
  if (!Lines) return;
  const QStringList lines = Lines();
  QPainter painter(this);
  const QFont font = StripFont(height());
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font);
  // Two rows where they fit, the lines in columns of two, left to right.
  const int rows = height() >= 2 * metrics.height() ? 2 : 1;
  const int top = (height() - rows * metrics.height()) / 2;
  int x = 0;
  for (qsizetype k = 0; k < lines.size(); k += rows) {
    int columnWidth = 0;
    for (int r = 0; r < rows && k + r < lines.size(); ++r) {
      columnWidth = std::max(columnWidth, metrics.horizontalAdvance(lines[k + r]));
    }
    const int room = width() - x;
    if (room <= metrics.averageCharWidth() * 4) break;
    for (int r = 0; r < rows && k + r < lines.size(); ++r) {
      // The last column that does not fit whole is cut short, visibly.
      const QString text = metrics.elidedText(lines[k + r], Qt::ElideRight, room);
      painter.drawText(x, top + r * metrics.height() + metrics.ascent(), text);
      shown_ << text;
    }
    x += columnWidth + kGap;
  }
}

}  // namespace virmal
