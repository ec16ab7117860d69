#pragma once
// A window of its own with the latest lines of the event log in UTF-8,
// following the run, and a field that shows only the lines holding its text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "window/LogLines.h"

class QLabel;
class QLineEdit;
class QListView;

namespace virmal {

class LogWindow : public QWidget {
 public:
  // A window of its own that goes with `owner`.
  explicit LogWindow(QWidget* owner);
  ~LogWindow() override;

  // Lines the log has written since the last call.
  void Take(std::string cp1251);
  // Whether it shows the latest line as the run goes: until the user scrolls up.
  bool Following() const { return following_; }
  // Forgets every line, for a new run.
  void Reset();
  // Shows only the lines before line `end` (as counted from the first line
  // taken), those of the tick shown while the run is taken back; none: all.
  void ShowUpTo(std::optional<uint64_t> end);
  // Lines taken so far, counted from the first.
  uint64_t LinesTaken() const { return lines_.End(); }
  // With --log none there are no lines to show: the window says so.
  void SayNoLog(bool none);

  QLineEdit* FilterField() const { return filter_; }
  QListView* View() const { return view_; }
  // The lines shown, in order, and how many lines are held.
  int Shown() const;
  QString ShownLine(int row) const;
  std::size_t Held() const { return lines_.Size(); }

 private:
  class Model;
  void Refilter();
  // The number of the line in a row, and the row of a line (-1 when not shown).
  uint64_t NumberOf(int row) const;
  int RowOf(uint64_t number) const;
  void Refresh(bool follow);

  LogLines lines_;
  bool following_ = true;
  bool adjusting_ = false;
  bool noLog_ = false;  // the list moved by the window itself, not by the user
  // The numbers of the lines that hold the filter's text, when there is one.
  std::vector<uint64_t> matching_;
  QString filterText_;
  Model* model_;
  QLineEdit* filter_;
  QListView* view_;
  QLabel* status_;
  std::optional<uint64_t> end_;
};

}  // namespace virmal
