#pragma once
// A window of its own with the chart of a run: the number of states and the
// leader's share of the map over the ticks, following the run.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "window/RunStats.h"

class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;
class QLogValueAxis;

namespace virmal {

// The chart's data: "tick,states,leader_size,leader_share", one row per tick
// of the history, the share a fraction of the map from 0 to 1.
std::string ChartCsv(const RunHistory& history);

class ChartWindow : public QWidget {
 public:
  // `fileStem` names the PNG that Save writes into `saveDir`.
  // A window of its own that goes with `owner`.
  ChartWindow(QWidget* owner, std::function<std::string()> fileStem, std::string saveDir);

  // Takes the points of the history not yet shown.
  void Follow(const RunHistory& history);
  // Forgets every point, for a new run.
  void Reset();
  // Writes the chart as a PNG beside the other saved files, and its data as
  // CSV beside the PNG; says where in the window.
  bool Save(std::string& written, std::string& error);

  // A line across the chart at `tick`, the tick shown when the run was taken
  // back before its furthest; none goes without.
  void ShowTick(std::optional<uint64_t> tick);
  std::optional<uint64_t> CursorTick() const { return cursorTick_; }

  int PointsShown() const;
  QChartView* View() const { return view_; }
  const QString& Said() const { return said_; }
  // The CSV the last Save wrote.
  const std::string& SavedCsv() const { return savedCsv_; }

 private:
  void Rebuild(const RunHistory& history);

  std::function<std::string()> fileStem_;
  std::string saveDir_;
  QChartView* view_;
  QLineSeries* states_;
  QLineSeries* share_;
  QLineSeries* cursor_;
  std::optional<uint64_t> cursorTick_;
  QValueAxis* ticks_;
  QLogValueAxis* statesAxis_;
  QValueAxis* shareAxis_;
  QLabel* status_;
  QString said_;
  std::string savedCsv_;
  const RunHistory* history_ = nullptr;  // the one followed
  std::size_t taken_ = 0;  // history points looked at
  std::size_t stride_ = 1;  // one point drawn in so many ticks, so that long runs stay light
  int32_t maxStates_ = 1;
};

}  // namespace virmal
