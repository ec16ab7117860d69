#include <algorithm>
#include <vector>

#include <QFontMetrics>

#include "window/MapMarks.h"
#include "window/OverlayBox.h"
#include "window/Texts.h"

namespace virmal {
namespace {

constexpr QRgb kMargin = 0xFF4A4E54;

QRgb ColourOf(const Gostvo& city) {
  return qRgb(city.ColorR & 255, city.ColorG & 255, city.ColorB & 255);
}

QRgb Darker(QRgb colour) { return qRgb(qRed(colour) * 3 / 5, qGreen(colour) * 3 / 5, qBlue(colour) * 3 / 5); }

void Fill(QImage& image, int x1, int y1, int x2, int y2, QRgb colour) {
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, image.width()), y2 = std::min(y2, image.height());
  for (int y = y1; y < y2; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + x1, line + x2, colour);
  }
}

struct Named {
  Cell capital;
  int32_t size;
};

}  // namespace

std::vector<Cell> RenderClearView(const World& world, int32_t width, int32_t height, QImage& out) {
  if (out.width() != width || out.height() != height || out.format() != QImage::Format_RGB32) {
    out = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  }
  // The parts of the picture that no cell covers.
  out.fill(kMargin);
  const int w = world.CellW, h = world.CellH;
  if (world.N <= 0 || w <= 0 || h <= 0) return {};
  std::vector<Named> states;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& city = world.City(r, c);
      const int x1 = (c - 1) * w, y1 = (r - 1) * h;
      const QRgb colour = ColourOf(city);
      Fill(out, x1, y1, x1 + w, y1 + h, colour);
      // A darker edge where the next city to the right or below is of another state.
      const bool rightOther = c < world.M && (world.City(r, c + 1).CapRow != city.CapRow ||
                                              world.City(r, c + 1).CapCol != city.CapCol);
      const bool belowOther = r < world.N && (world.City(r + 1, c).CapRow != city.CapRow ||
                                              world.City(r + 1, c).CapCol != city.CapCol);
      if (rightOther && w > 2) Fill(out, x1 + w - 1, y1, x1 + w, y1 + h, Darker(colour));
      if (belowOther && h > 2) Fill(out, x1, y1 + h - 1, x1 + w, y1 + h, Darker(colour));
      if (city.IsCapital && city.Size > 0) states.push_back({{r, c}, city.Size});
    }
  }
  // Each capital a square mark in the middle of its cell: white ringed with black where it is large enough.
  const int side = std::clamp(std::min(w, h) / 3, 2, 12);
  for (const Named& state : states) {
    const int cx = (state.capital.second - 1) * w + w / 2, cy = (state.capital.first - 1) * h + h / 2;
    const int x1 = cx - side / 2, y1 = cy - side / 2;
    Fill(out, x1, y1, x1 + side, y1 + side, 0xFF000000);
    if (side >= 4) Fill(out, x1 + 1, y1 + 1, x1 + side - 1, y1 + side - 1, 0xFFFFFFFF);
  }

  // The largest states named, the largest drawn last so that it stays on top.
  std::stable_sort(states.begin(), states.end(), [](const Named& a, const Named& b) { return a.size > b.size; });
  if (states.size() > kNamedStates) states.resize(kNamedStates);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = OverlayFont();
  font.setPixelSize(15);
  font.setBold(true);
  QFont small = OverlayFont();
  small.setPixelSize(12);
  const QFontMetrics metrics(font), smallMetrics(small);
  const QRect area(0, 0, out.width(), out.height());
  for (auto it = states.rbegin(); it != states.rend(); ++it) {
    const Gostvo& capital = world.City(it->capital.first, it->capital.second);
    const QString name = NameText(capital.Name);
    const QString size = QString::number(it->size);
    const int textW = metrics.horizontalAdvance(name) + 6 + smallMetrics.horizontalAdvance(size);
    QRect box(0, 0, textW + 10, metrics.height() + 4);
    const int cx = (it->capital.second - 1) * w + w / 2, cy = (it->capital.first - 1) * h + h / 2;
    // Just above the capital's mark, kept on the picture.
    box.moveCenter(QPoint(cx, cy - side / 2 - box.height() / 2 - 2));
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, area.width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0, std::max(0, area.height() - box.height())));
    painter.setPen(QPen(QColor(ColourOf(capital)), 2));
    painter.setBrush(QColor(20, 20, 24, 215));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QColor(250, 250, 245));
    painter.setFont(font);
    const int baseline = box.top() + 2 + metrics.ascent();
    painter.drawText(box.left() + 5, baseline, name);
    painter.setFont(small);
    painter.setPen(QColor(200, 200, 195));
    painter.drawText(box.left() + 5 + metrics.horizontalAdvance(name) + 6, baseline, size);
  }
  std::vector<Cell> named;
  for (const Named& state : states) named.push_back(state.capital);
  return named;
}

}  // namespace virmal
