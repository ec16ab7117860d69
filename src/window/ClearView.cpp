#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetrics>

#include "window/MapMarks.h"
#include "window/MapView.h"
#include "window/OverlayBox.h"
#include "window/Texts.h"

namespace virmal {
namespace {

constexpr QRgb kMargin = 0xFF4A4E54;
// More labels than this would cost more to place than they tell.
constexpr std::size_t kMostLabels = 240;

QRgb ColourOf(const Gostvo& city) {
  return qRgb(city.ColorR & 255, city.ColorG & 255, city.ColorB & 255);
}

QRgb Darker(QRgb colour) { return qRgb(qRed(colour) * 3 / 5, qGreen(colour) * 3 / 5, qBlue(colour) * 3 / 5); }

void Fill(QImage& image, int x1, int y1, int x2, int y2, QRgb colour) {
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, image.width()), y2 = std::min(y2, image.height());
  if (x1 >= x2) return;
  for (int y = y1; y < y2; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + x1, line + x2, colour);
  }
}

struct Named {
  Cell capital;
  int32_t size;
};

bool SameState(const Gostvo& a, const Gostvo& b) { return a.CapRow == b.CapRow && a.CapCol == b.CapCol; }

// The texts a label may show, the fullest first: the name and the size, the name, the name cut short.
std::vector<std::pair<QString, QString>> Variants(const QString& name, const QString& size) {
  std::vector<std::pair<QString, QString>> texts{{name, size}, {name, QString()}};
  for (qsizetype keep = name.size() * 2 / 3; keep >= 3 && keep < name.size(); keep = keep * 2 / 3) {
    texts.emplace_back(name.left(keep) + QStringLiteral(u"…"), QString());
  }
  return texts;
}

}  // namespace

std::vector<ClearLabel> RenderClearView(const World& world, const QTransform& toImage, int32_t width, int32_t height,
                                        QImage& out) {
  if (out.width() != width || out.height() != height || out.format() != QImage::Format_RGB32) {
    out = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  }
  // The parts of the picture that no cell covers, in one flat colour.
  out.fill(kMargin);
  if (world.N <= 0 || world.CellW <= 0 || world.CellH <= 0) return {};
  const double kx = toImage.m11() * world.CellW, ky = toImage.m22() * world.CellH;  // a cell's side
  const double ox = toImage.dx(), oy = toImage.dy();
  auto edgeX = [&](int32_t c) { return static_cast<int>(std::lround(ox + (c - 1) * kx)); };
  auto edgeY = [&](int32_t r) { return static_cast<int>(std::lround(oy + (r - 1) * ky)); };
  // Only the cities in view are drawn.
  const int32_t c1 = std::clamp(static_cast<int32_t>(std::floor(-ox / kx)) + 1, 1, world.M);
  const int32_t c2 = std::clamp(static_cast<int32_t>(std::ceil((out.width() - ox) / kx)) + 1, 1, world.M);
  const int32_t r1 = std::clamp(static_cast<int32_t>(std::floor(-oy / ky)) + 1, 1, world.N);
  const int32_t r2 = std::clamp(static_cast<int32_t>(std::ceil((out.height() - oy) / ky)) + 1, 1, world.N);
  std::vector<Named> states;
  for (int32_t r = r1; r <= r2; ++r) {
    const int y1 = edgeY(r), y2 = edgeY(r + 1);
    for (int32_t c = c1; c <= c2; ++c) {
      const Gostvo& city = world.City(r, c);
      const int x1 = edgeX(c), x2 = edgeX(c + 1);
      const QRgb colour = ColourOf(city);
      Fill(out, x1, y1, x2, y2, colour);
      // A darker edge where the next city to the right or below is of another state.
      if (c < world.M && !SameState(world.City(r, c + 1), city) && x2 - x1 > 2) {
        Fill(out, x2 - 1, y1, x2, y2, Darker(colour));
      }
      if (r < world.N && !SameState(world.City(r + 1, c), city) && y2 - y1 > 2) {
        Fill(out, x1, y2 - 1, x2, y2, Darker(colour));
      }
      if (city.IsCapital && city.Size > 0) states.push_back({{r, c}, city.Size});
    }
  }
  // Each capital a square mark in the middle of its cell: white ringed with black where it is large enough.
  const int side = std::clamp(static_cast<int>(std::min(kx, ky)) / 3, 2, 12);
  auto middle = [&](Cell cell) {
    return QPoint((edgeX(cell.second) + edgeX(cell.second + 1)) / 2, (edgeY(cell.first) + edgeY(cell.first + 1)) / 2);
  };
  for (const Named& state : states) {
    const QPoint at = middle(state.capital);
    const int x1 = at.x() - side / 2, y1 = at.y() - side / 2;
    Fill(out, x1, y1, x1 + side, y1 + side, 0xFF000000);
    if (side >= 4) Fill(out, x1 + 1, y1 + 1, x1 + side - 1, y1 + side - 1, 0xFFFFFFFF);
  }

  // Labels, the largest states first: each where it overlaps no other label and stays on the map,
  // cut short or left out where it cannot.
  std::stable_sort(states.begin(), states.end(), [](const Named& a, const Named& b) { return a.size > b.size; });
  QFont font = OverlayFont();
  font.setPixelSize(15);
  font.setBold(true);
  QFont small = OverlayFont();
  small.setPixelSize(12);
  const QFontMetrics metrics(font), smallMetrics(small);
  const QRect map = QRect(QPoint(edgeX(1), edgeY(1)), QPoint(edgeX(world.M + 1) - 1, edgeY(world.N + 1) - 1))
                        .intersected(QRect(0, 0, out.width(), out.height()));
  const double cellArea = kx * ky;
  const int boxH = metrics.height() + 4;
  std::vector<ClearLabel> labels;
  for (std::size_t rank = 0; rank < states.size() && labels.size() < kMostLabels; ++rank) {
    const Named& state = states[rank];
    // Beyond the largest, a state is named once it is drawn larger than a label or so.
    if (rank >= static_cast<std::size_t>(kNamedStates) && state.size * cellArea < 3.0 * boxH * boxH * 4) break;
    const Gostvo& capital = world.City(state.capital.first, state.capital.second);
    const QPoint at = middle(state.capital);
    std::optional<QRect> placed;
    QString shownName, shownSize;
    for (const auto& [name, size] : Variants(NameText(capital.Name), QString::number(state.size))) {
      const int textW = metrics.horizontalAdvance(name) + (size.isEmpty() ? 0 : 6 + smallMetrics.horizontalAdvance(size));
      const QSize box(textW + 10, boxH);
      const int gap = side / 2 + 2;
      // Above the mark, below it, right of it, left of it.
      const QPoint tops[] = {{at.x() - box.width() / 2, at.y() - gap - box.height()},
                             {at.x() - box.width() / 2, at.y() + gap},
                             {at.x() + gap, at.y() - box.height() / 2},
                             {at.x() - gap - box.width(), at.y() - box.height() / 2}};
      for (const QPoint& top : tops) {
        // Slid along the map's edge where the mark is near it, still beside the mark.
        QRect candidate(top, box);
        candidate.moveLeft(std::clamp(candidate.left(), map.left(), std::max(map.left(), map.right() + 1 - box.width())));
        candidate.moveTop(std::clamp(candidate.top(), map.top(), std::max(map.top(), map.bottom() + 1 - box.height())));
        if (candidate.contains(at)) continue;
        if (!map.contains(candidate)) continue;
        const bool free = std::none_of(labels.begin(), labels.end(), [&](const ClearLabel& other) {
          return other.box.adjusted(-1, -1, 1, 1).intersects(candidate);
        });
        if (free) {
          placed = candidate;
          break;
        }
      }
      if (placed) {
        shownName = name;
        shownSize = size;
        break;
      }
    }
    if (!placed) continue;
    labels.push_back({state.capital, *placed, shownName + (shownSize.isEmpty() ? QString() : u' ' + shownSize)});
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = *placed;
    painter.setPen(QPen(QColor(ColourOf(capital)), 2));
    painter.setBrush(QColor(20, 20, 24, 215));
    // Inside its box: the pen's width stays within the rectangle checked above.
    painter.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
    painter.setPen(QColor(250, 250, 245));
    painter.setFont(font);
    const int baseline = box.top() + 2 + metrics.ascent();
    painter.drawText(box.left() + 5, baseline, shownName);
    if (!shownSize.isEmpty()) {
      painter.setFont(small);
      painter.setPen(QColor(200, 200, 195));
      painter.drawText(box.left() + 5 + metrics.horizontalAdvance(shownName) + 6, baseline, shownSize);
    }
  }
  return labels;
}

std::vector<Cell> RenderClearView(const World& world, int32_t width, int32_t height, QImage& out) {
  std::vector<Cell> named;
  const QSize area(std::max(width, 1), std::max(height, 1));
  for (const ClearLabel& label : RenderClearView(world, FittedClearTransform(world, area), width, height, out)) {
    named.push_back(label.capital);
  }
  return named;
}

}  // namespace virmal
