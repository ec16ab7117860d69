/*
 * Turns a sweep's two CSV files into one chart and stores it as a PNG. SaveSweepChart reads the
 * data, has DrawSweepChart paint it and replaces the target file with the encoded bytes. The
 * image's height is worked out before painting, then one QPainter goes down the page: a section
 * takes the y where it begins and returns the y where the next may begin, so its spacing has to
 * agree with that height. Values reach pixels through Axis. Pen, font, brush and clip stay on the
 * painter between helpers, so the order of the drawing calls matters.
 */
#include "render/SweepChart.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "base/ReplaceFile.h"

namespace virmal {
namespace {

using sweep::ChartData;
using sweep::MapOutcome;
using sweep::MapStates;
using sweep::Spread;

constexpr int kWidth = 1200;
constexpr int kLeft = 170;    // where the plots begin; the labels are left of it
constexpr int kRight = 1160;
// The row's text and box end 38 pixels below its top, which leaves 8 free before the next map.
constexpr int kRowHeight = 46;

// Colours go by position and repeat after ten, so k = 10 looks like k = 0. A map has the same
// colour in both sections only if it has the same index in outcomes and states.
QColor Palette(std::size_t k) {
  static const QRgb kColors[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
  return QColor::fromRgb(kColors[k % std::size(kColors)]);
}

QString MapName(const sweep::MapSize& map) { return QStringLiteral("%1x%2").arg(map.rows).arg(map.cols); }

// The first family of the list that is installed wins, otherwise the generic name is left to Qt's
// font matching. Sizes are in pixels, not points, because the text boxes around the chart are
// fixed in pixels too.
QFont ChartFont(int pixels, bool bold = false) {
  const QStringList families = QFontDatabase::families();
  QString family = QStringLiteral("Sans Serif");
  for (const char* name : {"DejaVu Sans", "Liberation Sans"}) {
    if (families.contains(QString::fromLatin1(name))) {
      family = QString::fromLatin1(name);
      break;
    }
  }
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A scale from values to pixels, logarithmic when the values span decades.
class Axis {
 public:
  Axis(double lo, double hi, double from, double to, bool log) : log_(log), from_(from), to_(to) {
    if (log_) {
      // The ends widen to whole powers of ten: 37 to 4200 becomes 10 to 10000. Values below 1
      // count as 1, since zero has no logarithm, and hi_ is at least ten times lo_, so At never
      // divides by zero even when all values are equal.
      lo_ = std::pow(10.0, std::floor(std::log10(std::max(lo, 1.0))));
      hi_ = std::pow(10.0, std::ceil(std::log10(std::max(hi, lo_ * 10))));
    } else {
      // A linear axis starts at 0 whatever lo is. For hi = 430 the rough step is 86, NiceStep
      // makes it 100, and the axis ends at 500.
      lo_ = 0;
      step_ = NiceStep(std::max(hi, 1.0) / 5);
      hi_ = std::ceil(std::max(hi, 1.0) / step_) * step_;
    }
  }
  // On a logarithmic axis from 10 to 10000 over pixels 170 to 1160, the value 100 is a third of
  // the way, at 500. Values under lo_ land on the start of a logarithmic axis. With from greater
  // than to the axis runs backwards, which is how the states grow upwards.
  double At(double v) const {
    const double t = log_ ? (std::log10(std::max(v, lo_)) - std::log10(lo_)) / (std::log10(hi_) - std::log10(lo_))
                          : (v - lo_) / (hi_ - lo_);
    return from_ + t * (to_ - from_);
  }
  // The values that carry a grid line and a label.
  std::vector<double> Marks() const {
    std::vector<double> marks;
    if (log_) {
      // The slack here, and the half step in the linear case, keeps the last mark when repeated
      // multiplying or adding ends slightly above hi_.
      for (double v = lo_; v <= hi_ * 1.0001; v *= 10) marks.push_back(v);
    } else {
      for (double v = lo_; v <= hi_ + step_ / 2; v += step_) marks.push_back(v);
    }
    return marks;
  }
  // Unlabelled lines between the marks of a logarithmic axis.
  std::vector<double> MinorMarks() const {
    std::vector<double> marks;
    if (!log_) return marks;
    for (double v = lo_; v < hi_; v *= 10) {
      for (int k = 2; k <= 9; ++k) marks.push_back(v * k);
    }
    return marks;
  }
  bool Log() const { return log_; }

 private:
  // The smallest of 1, 2, 5 or 10 times a power of ten that is not below rough: 86 gives 100, 32
  // gives 50. rough must be positive for the logarithm; the constructor passes at least 0.2.
  static double NiceStep(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double f : {1.0, 2.0, 5.0}) {
      if (f * power >= rough) return f * power;
    }
    return 10 * power;
  }
  bool log_;
  double from_, to_;
  double lo_ = 0, hi_ = 1, step_ = 1;
};

// Marks come from repeated floating-point steps, so they are rounded to the nearest whole number,
// not cut off, which could print 999 for 1000.
QString Count(double v) { return QString::number(static_cast<qint64>(std::llround(v))); }

// Called before the data is drawn, so that the grid lies beneath it. The labels and caption reach
// 40 pixels below bottom, within the 48 that both sections reserve there.
void DrawHorizontalAxis(QPainter& p, const Axis& axis, int top, int bottom, const QString& caption) {
  p.setFont(ChartFont(12));
  p.setPen(QPen(QColor(0xee, 0xee, 0xee), 1));
  for (double v : axis.MinorMarks()) p.drawLine(QPointF(axis.At(v), top), QPointF(axis.At(v), bottom));
  for (double v : axis.Marks()) {
    const double x = axis.At(v);
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1));
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    p.setPen(Qt::black);
    p.drawText(QRectF(x - 40, bottom + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop, Count(v));
  }
  p.setPen(Qt::black);
  p.drawText(QRectF(kLeft, bottom + 22, kRight - kLeft, 18), Qt::AlignHCenter | Qt::AlignTop, caption);
}

// One map's runs: a mark for every run, the middle half as a box, the 10th
// to 90th percentile as whiskers and the median as a bar.
void DrawOutcome(QPainter& p, const Axis& axis, const MapOutcome& o, const QColor& color, int top) {
  p.setPen(Qt::black);
  p.setFont(ChartFont(14, true));
  p.drawText(QRectF(10, top + 4, kLeft - 20, 18), Qt::AlignLeft | Qt::AlignVCenter, MapName(o.map));
  p.setFont(ChartFont(11));
  QString note = QStringLiteral("%1 runs").arg(o.runs);
  if (o.atCap > 0) note += QStringLiteral(", %1 at the cap").arg(o.atCap);
  p.drawText(QRectF(10, top + 22, kLeft - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, note);

  // The marks are translucent, so runs that ended at nearly the same tick add up to a darker spot.
  QColor rug = color;
  rug.setAlpha(70);
  p.setPen(QPen(rug, 1));
  for (int64_t t : o.ticks) p.drawLine(QPointF(axis.At(static_cast<double>(t)), top + 4), QPointF(axis.At(static_cast<double>(t)), top + 12));

  const Spread& s = o.spread;
  const double mid = top + 28;
  p.setPen(QPen(color.darker(130), 1.5));
  p.drawLine(QPointF(axis.At(static_cast<double>(s.low)), mid), QPointF(axis.At(static_cast<double>(s.q1)), mid));
  p.drawLine(QPointF(axis.At(static_cast<double>(s.q3)), mid), QPointF(axis.At(static_cast<double>(s.high)), mid));
  for (int64_t end : {s.low, s.high})
    p.drawLine(QPointF(axis.At(static_cast<double>(end)), mid - 5), QPointF(axis.At(static_cast<double>(end)), mid + 5));
  QColor fill = color;
  fill.setAlpha(90);
  const QRectF box(QPointF(axis.At(static_cast<double>(s.q1)), mid - 9), QPointF(axis.At(static_cast<double>(s.q3)), mid + 9));
  p.fillRect(box, fill);
  // Only the outline is wanted here: the painter must have no brush at this point, or the
  // rectangle would be filled a second time.
  p.drawRect(box);
  p.setPen(QPen(Qt::black, 2.5));
  p.drawLine(QPointF(axis.At(static_cast<double>(s.median)), mid - 10), QPointF(axis.At(static_cast<double>(s.median)), mid + 10));
}

// A section's title and the line under it that says how to read it; returns
// where the section's plot begins.
int DrawHeading(QPainter& p, int top, const QString& title, const QString& reading) {
  p.setPen(Qt::black);
  p.setFont(ChartFont(15, true));
  p.drawText(QRectF(10, top, kWidth - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.setFont(ChartFont(12));
  p.drawText(QRectF(10, top + 22, kWidth - 20, 18), Qt::AlignLeft | Qt::AlignVCenter, reading);
  return top + 48;
}

int DrawOutcomes(QPainter& p, const ChartData& data, int top) {
  top = DrawHeading(p, top, QStringLiteral("Ticks to the end, per map size"),
                    QStringLiteral("a mark for every run; box: the middle half; whiskers: 10th to 90th percentile; "
                                   "bar: the median"));
  // lo starts above any real tick count so that the first outcome replaces it.
  double lo = 1e300, hi = 1;
  for (const MapOutcome& o : data.outcomes) {
    lo = std::min(lo, static_cast<double>(o.spread.min));
    hi = std::max(hi, static_cast<double>(o.spread.max));
  }
  // Logarithmic once the longest run is at least 30 times the shortest: 37 to 4200 is, 200 to 4200
  // is a factor of 21 and stays linear.
  const Axis axis(lo, hi, kLeft, kRight, hi / std::max(lo, 1.0) >= 30);
  const int bottom = top + kRowHeight * static_cast<int>(data.outcomes.size());
  DrawHorizontalAxis(p, axis, top, bottom, axis.Log() ? QStringLiteral("ticks (logarithmic)") : QStringLiteral("ticks"));
  for (std::size_t k = 0; k < data.outcomes.size(); ++k)
    DrawOutcome(p, axis, data.outcomes[k], Palette(k), top + kRowHeight * static_cast<int>(k));
  return bottom + 48;
}

int DrawStates(QPainter& p, const ChartData& data, int top) {
  top = DrawHeading(p, top, QStringLiteral("States over the ticks, across seeds"),
                    QStringLiteral("line: the median; dark band: the middle half; light band: 10th to 90th "
                                   "percentile; a run that ended counts as it ended"));
  const int plotTop = top;
  const int plotBottom = top + 380;
  double maxTick = 1, maxStates = 1;
  for (const MapStates& m : data.states) {
    for (const auto& point : m.points) {
      maxTick = std::max(maxTick, static_cast<double>(point.tick));
      maxStates = std::max(maxStates, static_cast<double>(point.states.max));
    }
  }
  // Both axes begin at 1 when logarithmic, so a tick or a state count of 0 is drawn on the plot's
  // edge.
  const Axis x(1, maxTick, kLeft, kRight, maxTick >= 50);
  const Axis y(1, maxStates, plotBottom, plotTop, maxStates >= 30);
  DrawHorizontalAxis(p, x, plotTop, plotBottom, x.Log() ? QStringLiteral("tick (logarithmic)") : QStringLiteral("tick"));
  p.setFont(ChartFont(12));
  p.setPen(QPen(QColor(0xee, 0xee, 0xee), 1));
  for (double v : y.MinorMarks()) p.drawLine(QPointF(kLeft, y.At(v)), QPointF(kRight, y.At(v)));
  for (double v : y.Marks()) {
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1));
    p.drawLine(QPointF(kLeft, y.At(v)), QPointF(kRight, y.At(v)));
    p.setPen(Qt::black);
    p.drawText(QRectF(kLeft - 70, y.At(v) - 8, 64, 16), Qt::AlignRight | Qt::AlignVCenter, Count(v));
  }
  // The caption is turned about its own centre to read upwards; without the restore everything
  // after it would be turned as well.
  p.save();
  p.translate(20, (plotTop + plotBottom) / 2.0);
  p.rotate(-90);
  p.drawText(QRectF(-150, -10, 300, 20), Qt::AlignCenter,
             y.Log() ? QStringLiteral("states (logarithmic)") : QStringLiteral("states"));
  p.restore();

  p.setClipRect(QRectF(kLeft, plotTop, kRight - kLeft, plotBottom - plotTop));
  for (std::size_t k = 0; k < data.states.size(); ++k) {
    const MapStates& m = data.states[k];
    // A map without points draws nothing here but keeps its colour and its line in the legend.
    if (m.points.empty()) continue;
    const QColor color = Palette(k);
    // The outline follows the upper percentile from left to right and the lower one back, which
    // closes the ring without crossing itself as long as the points are in tick order.
    auto band = [&](int64_t Spread::*lower, int64_t Spread::*upper, int alpha) {
      QPolygonF polygon;
      for (const auto& point : m.points)
        polygon << QPointF(x.At(static_cast<double>(point.tick)), y.At(static_cast<double>(point.states.*upper)));
      for (auto it = m.points.rbegin(); it != m.points.rend(); ++it)
        polygon << QPointF(x.At(static_cast<double>(it->tick)), y.At(static_cast<double>(it->states.*lower)));
      QColor fill = color;
      fill.setAlpha(alpha);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawPolygon(polygon);
    };
    // The wide band goes first and the narrow one over it, so the middle half takes both layers of
    // colour and comes out darker. The median follows, or the bands would tint it.
    band(&Spread::low, &Spread::high, 40);
    band(&Spread::q1, &Spread::q3, 90);
    QPolygonF median;
    for (const auto& point : m.points)
      median << QPointF(x.At(static_cast<double>(point.tick)), y.At(static_cast<double>(point.states.median)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color.darker(120), 2));
    p.drawPolyline(median);
  }
  p.setClipping(false);
  // The legend, top right inside the plot.
  p.setFont(ChartFont(12));
  for (std::size_t k = 0; k < data.states.size(); ++k) {
    const double ly = plotTop + 10 + 18.0 * static_cast<double>(k);
    p.fillRect(QRectF(kRight - 110, ly + 3, 18, 10), Palette(k));
    p.setPen(Qt::black);
    p.drawText(QRectF(kRight - 86, ly, 80, 16), Qt::AlignLeft | Qt::AlignVCenter, MapName(data.states[k].map));
  }
  return plotBottom + 48;
}

}  // namespace

QImage DrawSweepChart(const ChartData& data) {
  // These sums repeat the heading, plot and axis heights used in DrawOutcomes and DrawStates;
  // change both together or the bottom is cut off. Three maps with states give 50 + 234 + 476 + 10
  // = 770 pixels.
  const int outcomesHeight = 48 + kRowHeight * static_cast<int>(data.outcomes.size()) + 48;
  const int statesHeight = data.states.empty() ? 0 : 48 + 380 + 48;
  const int height = 50 + outcomesHeight + statesHeight + 10;
  QImage image(kWidth, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(ChartFont(18, true));
  p.setPen(Qt::black);
  QString maps;
  for (const MapOutcome& o : data.outcomes) maps += (maps.isEmpty() ? QString() : QStringLiteral(", ")) + MapName(o.map);
  p.drawText(QRectF(10, 10, kWidth - 20, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("virmal sweep: %1 runs of %2, up to %3 ticks each")
                 .arg(data.runs)
                 .arg(maps)
                 .arg(data.tickCap));
  int top = DrawOutcomes(p, data, 50);
  if (!data.states.empty()) top = DrawStates(p, data, top);
  // Painting is ended explicitly because the painter would otherwise still be active on the image
  // while it is being returned.
  p.end();
  return image;
}

bool SaveSweepChart(const std::string& runsCsv, const std::string& seriesCsv, const std::string& png,
                    std::string& error) {
  sweep::ChartData data;
  if (!sweep::ReadChartData(runsCsv, seriesCsv, data, error)) return false;
  // Without outcomes there is nothing to chart and this fails, while missing states only leave out
  // the second section.
  if (data.outcomes.empty()) {
    error = runsCsv + " holds no run";
    return false;
  }
  const QImage image = DrawSweepChart(data);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The PNG is built in memory, so a failed encoding returns before the file at png is touched.
  if (!image.save(&buffer, "PNG")) {
    error = "cannot write " + png + ": the picture could not be encoded";
    return false;
  }
  if (!base::ReplaceFile(png, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error)) {
    error = "cannot write " + error;
    return false;
  }
  return true;
}

}  // namespace virmal
