/*
 * Draws a run's number of states and its leader's share of the cities as curves over ticks, and
 * saves the picture with its data. Follow normally appends just the points added since its last
 * call, with taken_ marking how far it got, and thins the curves as they grow. ShowTick moves a
 * vertical line independently of them. The history is held by pointer for Save, so it must stay
 * alive until Reset drops it or another replaces it.
 */
#include "window/ChartWindow.h"

#include <algorithm>

#include <QBuffer>
#include <QPen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>

#include <charconv>
#include <cmath>

#include "window/SaveBeside.h"
#include "window/Toolkit.h"

namespace virmal {
namespace {

// More points than this in a series and every other one goes.
constexpr int kMostPoints = 4000;

}  // namespace

// Qt owns what is made here: the view takes the chart, the chart its series and axes, and the
// layouts put the widgets under this window, so the raw pointers kept as members need no delete.
ChartWindow::ChartWindow(QWidget* owner, std::function<std::string()> fileStem, std::string saveDir)
    : QWidget(owner, Qt::Window), fileStem_(std::move(fileStem)), saveDir_(std::move(saveDir)) {
  setWindowTitle(QStringLiteral(u"Вирмал: график"));
  resize(760, 420);
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral(u"Число государств и доля лидера"));
  states_ = new QLineSeries;
  states_->setName(QStringLiteral(u"государств"));
  share_ = new QLineSeries;
  share_->setName(QStringLiteral(u"доля лидера, %"));
  cursor_ = new QLineSeries;
  cursor_->setPen(QPen(QColor(200, 120, 0), 2));
  chart->addSeries(states_);
  chart->addSeries(share_);
  chart->addSeries(cursor_);
  ticks_ = new QValueAxis;
  ticks_->setTitleText(QStringLiteral(u"такт"));
  ticks_->setLabelFormat(QStringLiteral("%d"));
  // Logarithmic: the last few states of a run are as plain as its first thousands.
  statesAxis_ = new QLogValueAxis;
  statesAxis_->setTitleText(QStringLiteral(u"государств (логарифмическая шкала)"));
  statesAxis_->setLabelFormat(QStringLiteral("%g"));
  statesAxis_->setBase(10);
  statesAxis_->setMinorTickCount(8);
  shareAxis_ = new QValueAxis;
  shareAxis_->setTitleText(QStringLiteral(u"доля лидера, %"));
  shareAxis_->setRange(0, 100);
  shareAxis_->setLabelFormat(QStringLiteral("%d"));
  chart->addAxis(ticks_, Qt::AlignBottom);
  chart->addAxis(statesAxis_, Qt::AlignLeft);
  chart->addAxis(shareAxis_, Qt::AlignRight);
  states_->attachAxis(ticks_);
  states_->attachAxis(statesAxis_);
  share_->attachAxis(ticks_);
  share_->attachAxis(shareAxis_);
  cursor_->attachAxis(ticks_);
  // On the share axis because its range is fixed: a line from 0 to 100 spans the full height,
  // while a logarithmic axis has no place for 0.
  cursor_->attachAxis(shareAxis_);
  // A line of its own, not a series the legend should name.
  for (QLegendMarker* marker : chart->legend()->markers(cursor_)) marker->setVisible(false);
  view_ = new QChartView(chart);
  view_->setRenderHint(QPainter::Antialiasing);

  auto* save = new QPushButton(QStringLiteral(u"Сохранить PNG и CSV"));
  save->setFocusPolicy(Qt::NoFocus);
  status_ = new QLabel;
  auto* bar = new QHBoxLayout;
  bar->addWidget(save);
  bar->addWidget(status_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(bar);
  QObject::connect(save, &QPushButton::clicked, this, [this] {
    tk::RunGuarded(this, [this] {
      std::string written, error;
      if (!Save(written, error)) tk::ShowErrorBox(this, QStringLiteral(u"Не удалось сохранить график: %1").arg(QString::fromStdString(error)));
    });
  });
  // Last, since it clears series and sets axes that must exist by now.
  Reset();
}

void ChartWindow::ShowTick(std::optional<uint64_t> tick) {
  if (tick == cursorTick_) return;
  cursorTick_ = tick;
  if (!tick) {
    cursor_->clear();
    return;
  }
  const auto x = static_cast<qreal>(*tick);
  cursor_->replace(QList<QPointF>{{x, 0}, {x, 100}});
}

void ChartWindow::Reset() {
  ShowTick(std::nullopt);
  states_->clear();
  share_->clear();
  taken_ = 0;
  stride_ = 1;
  maxStates_ = 1;
  ticks_->setRange(0, 10);
  statesAxis_->setRange(1, 10);
  history_ = nullptr;
}

// Redraws both curves from each stride_-th point and leaves taken_ alone, as Follow has already
// counted them. Starting at index 0 keeps the first tick at any stride.
void ChartWindow::Rebuild(const RunHistory& history) {
  QList<QPointF> states, share;
  const auto& points = history.Points();
  for (std::size_t k = 0; k < points.size(); k += stride_) {
    const auto x = static_cast<qreal>(points[k].tick);
    states.append({x, static_cast<qreal>(points[k].states)});
    share.append({x, history.Cities() > 0 ? 100.0 * points[k].leaderSize / history.Cities() : 0.0});
  }
  states_->replace(states);
  share_->replace(share);
}

void ChartWindow::Follow(const RunHistory& history) {
  const auto& points = history.Points();
  history_ = &history;
  if (points.size() < taken_) Reset();
  // An empty history ends here too, since taken_ is then 0, so front() and back() below have a
  // point to read.
  if (points.size() == taken_) return;
  QList<QPointF> states, share;
  for (; taken_ < points.size(); ++taken_) {
    maxStates_ = std::max(maxStates_, points[taken_].states);
    // Chosen by index, as in Rebuild, so later points fall on the same grid: 0, 4, 8 for a stride
    // of 4. Skipped points still count towards maxStates_.
    if (taken_ % stride_ != 0) continue;
    const auto x = static_cast<qreal>(points[taken_].tick);
    states.append({x, static_cast<qreal>(points[taken_].states)});
    share.append({x, history.Cities() > 0 ? 100.0 * points[taken_].leaderSize / history.Cities() : 0.0});
  }
  states_->append(states);
  share_->append(share);
  // Thinning to about half the limit leaves room to append before the next one: at 4001 points the
  // stride goes from 1 to 2, as 4001 / 2 is 2000, and Rebuild keeps 2001 points.
  if (states_->count() > kMostPoints) {
    while (points.size() / stride_ > kMostPoints / 2) stride_ *= 2;
    Rebuild(history);
  }
  // At least ten ticks wide, so that a single point still gives a range.
  ticks_->setRange(static_cast<qreal>(points.front().tick),
                   static_cast<qreal>(std::max(points.back().tick, points.front().tick + 10)));
  // From 1 to the power of ten above the most states seen.
  statesAxis_->setRange(1, std::pow(10.0, std::ceil(std::log10(std::max(maxStates_, 10)))));
  ticks_->applyNiceNumbers();
}

// Holds each point, unthinned, with the share as a fraction: 50 cities of 200 give 0.25 here and
// 25 on the chart.
std::string ChartCsv(const RunHistory& history) {
  std::string text = "tick,states,leader_size,leader_share\n";
  char share[64];
  for (const TickPoint& point : history.Points()) {
    const double fraction = history.Cities() > 0 ? static_cast<double>(point.leaderSize) / history.Cities() : 0.0;
    // The shortest text that reads back as the same fraction.
    const auto end = std::to_chars(share, share + sizeof share, fraction).ptr;
    text += std::to_string(point.tick) + ',' + std::to_string(point.states) + ',' + std::to_string(point.leaderSize) +
            ',' + std::string(share, end) + '\n';
  }
  return text;
}

int ChartWindow::PointsShown() const { return static_cast<int>(states_->count()); }

bool ChartWindow::Save(std::string& written, std::string& error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Grabs the widget as it stands, at its current size and with the cursor line.
  if (!view_->grab().save(&buffer, "png")) {
    error = "the chart could not be drawn as PNG";
    return false;
  }
  const std::string stem = fileStem_() + "-chart";
  if (!WriteNewFile(saveDir_, stem, ".png",
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), written, error)) {
    return false;
  }
  // Its data beside it, every tick, not only the points drawn.
  static const RunHistory kNone;
  // With no history the table is its header alone. If this write fails, the PNG has already been
  // written.
  if (!WriteNewFile(saveDir_, stem, ".csv", ChartCsv(history_ ? *history_ : kNone), savedCsv_, error)) return false;
  said_ = QStringLiteral(u"Сохранено: %1, %2").arg(QString::fromStdString(written), QString::fromStdString(savedCsv_));
  status_->setText(said_);
  return true;
}

}  // namespace virmal
