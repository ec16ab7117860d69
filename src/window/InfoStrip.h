#pragma once
// The run's information in the strip below the map, beside the status line:
// nothing the window adds ever covers a cell of the map.
#include <functional>

#include <QStringList>
#include <QWidget>

namespace virmal {

class InfoStrip : public QWidget {
 public:
  explicit InfoStrip(QWidget* form);
  // What the strip shows; asked for each time it paints.
  std::function<QStringList()> Lines;
  // Stands between `left` and `right` (form pixels) in the strip from `top`, `height` high.
  void Place(int left, int right, int top, int height);
  // The lines that fitted when it was last painted.
  const QStringList& Shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList shown_;
};

}  // namespace virmal
