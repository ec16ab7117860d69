/*
 * Keeps the latest log lines and shows them in a list that asks for each row's text on demand,
 * narrowed by a filter text and an optional end line. Take, Reset, Refilter and ShowUpTo change
 * that state inside a model reset, then call Refresh to lay the list out and rewrite the status.
 * Lines are tracked by running number, not by row, because rows shift when old lines are dropped.
 * The scroll bar's position decides whether the view follows new lines.
 */
#include "window/LogWindow.h"

#include <algorithm>

#include <functional>

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "window/Toolkit.h"

namespace virmal {

// The rows of the view: every line held, or the matching ones.
class LogWindow::Model : public QAbstractListModel {
 public:
  explicit Model(const LogWindow& window) : window_(window) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : window_.Shown(); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= window_.Shown()) return {};
    return window_.ShownLine(index.row());
  }
  // Rows may change only between the begin and end calls, since the view drops its row indexes
  // there.
  void Reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  const LogWindow& window_;
};

LogWindow::LogWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QStringLiteral(u"Вирмал: журнал"));
  resize(900, 520);
  filter_ = new QLineEdit;
  filter_->setPlaceholderText(QStringLiteral(u"показать только строки с этим текстом"));
  filter_->setClearButtonEnabled(true);
  // Typing goes to the filter once it is clicked; until then the window's keys steer the run.
  filter_->setFocusPolicy(Qt::ClickFocus);
  model_ = new Model(*this);
  view_ = new QListView;
  view_->setModel(model_);
  // With equal heights the view can measure one row for all, without decoding every line for its
  // size.
  view_->setUniformItemSizes(true);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setFocusPolicy(Qt::NoFocus);
  status_ = new QLabel;
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral(u"Фильтр:")));
  top->addWidget(filter_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  layout->addWidget(status_);
  QObject::connect(filter_, &QLineEdit::textChanged, this, [this] { tk::RunGuarded(this, [this] { Refilter(); }); });
  // Where the user leaves the list says whether it follows the run: at the latest line it does.
  QScrollBar* bar = view_->verticalScrollBar();
  QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    // Resets and layouts move the bar too; adjusting_ keeps those moves from passing for the
    // user's scrolling.
    if (!adjusting_) following_ = value >= bar->maximum();
  });
  Refresh(true);
}

LogWindow::~LogWindow() {
  // The model reads this window's lines, which go before the widgets would.
  view_->setModel(nullptr);
  // The model was made without a parent, so nothing else deletes it.
  delete model_;
}

int LogWindow::Shown() const {
  if (filterText_.isEmpty()) {
    const uint64_t end = end_ ? std::clamp(*end_, lines_.First(), lines_.End()) : lines_.End();
    return static_cast<int>(end - lines_.First());
  }
  // Matches 510, 650 and 820 with an end of 700 give two rows.
  const auto end = end_ ? std::lower_bound(matching_.begin(), matching_.end(), *end_) : matching_.end();
  return static_cast<int>(end - matching_.begin());
}

void LogWindow::ShowUpTo(std::optional<uint64_t> end) {
  // An unchanged end skips the reset, so the list keeps its scroll position.
  if (end == end_) return;
  model_->Reset([&] { end_ = end; });
  Refresh(true);
}

QString LogWindow::ShownLine(int row) const {
  const auto k = static_cast<std::size_t>(row);
  return filterText_.isEmpty() ? lines_.At(k) : lines_.Numbered(matching_[k]);
}

void LogWindow::Take(std::string cp1251) {
  if (cp1251.empty()) return;
  // The view follows the run unless the user has scrolled away from the latest line.
  const bool follow = following_;
  adjusting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{adjusting_};
  // Otherwise the line at the top stays there, while it is held.
  const int topRow = view_->indexAt(QPoint(1, 1)).row();
  // Taken as a number before the reset, as the same row may hold another line afterwards.
  const uint64_t topLine = topRow < 0 ? 0 : NumberOf(topRow);
  model_->Reset([&] {
    const uint64_t from = lines_.End();
    lines_.Add(std::move(cp1251));
    if (filterText_.isEmpty()) return;
    const auto dropped = std::lower_bound(matching_.begin(), matching_.end(), lines_.First());
    matching_.erase(matching_.begin(), dropped);
    // Only new lines are tested. If they began at 1000 but the first one still held is 1500, the
    // scan starts at 1500.
    for (uint64_t n = std::max(from, lines_.First()); n < lines_.End(); ++n) {
      if (lines_.Numbered(n).contains(filterText_, Qt::CaseInsensitive)) matching_.push_back(n);
    }
  });
  Refresh(follow);
  if (!follow && topRow >= 0 && topLine >= lines_.First()) {
    const int row = RowOf(topLine);
    if (row >= 0) view_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
  }
}

uint64_t LogWindow::NumberOf(int row) const {
  const auto k = static_cast<std::size_t>(row);
  return filterText_.isEmpty() ? lines_.First() + k : matching_[k];
}

// With a filter, a line that does not match gives the row of the next match, and -1 when none
// follows. Without one, the number must not be below First(), or the unsigned subtraction wraps.
int LogWindow::RowOf(uint64_t number) const {
  if (filterText_.isEmpty()) return static_cast<int>(number - lines_.First());
  const auto at = std::lower_bound(matching_.begin(), matching_.end(), number);
  return at == matching_.end() ? -1 : static_cast<int>(at - matching_.begin());
}

void LogWindow::Reset() {
  following_ = true;
  adjusting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{adjusting_};
  model_->Reset([this] {
    // An old end would cut off the new run's lines; the filter text stays in force.
    end_.reset();
    lines_.Clear();
    matching_.clear();
  });
  Refresh(true);
}

void LogWindow::Refilter() {
  following_ = true;
  adjusting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{adjusting_};
  model_->Reset([this] {
    filterText_ = filter_->text();
    matching_.clear();
    if (filterText_.isEmpty()) return;
    // Numbers are added in ascending order, which the binary searches in matching_ rely on.
    for (uint64_t n = lines_.First(); n < lines_.End(); ++n) {
      if (lines_.Numbered(n).contains(filterText_, Qt::CaseInsensitive)) matching_.push_back(n);
    }
  });
  Refresh(true);
}

void LogWindow::SayNoLog(bool none) {
  noLog_ = none;
  Refresh(following_);
}

void LogWindow::Refresh(bool follow) {
  // Laid out now, not later: the scroll bar's range is the new one before it is moved.
  view_->doItemsLayout();
  if (follow) view_->scrollToBottom();
  if (noLog_) {
    status_->setText(QStringLiteral(u"Журнал не пишется (--log none)"));
    return;
  }
  status_->setText(filterText_.isEmpty()
                       ? QStringLiteral(u"Последние строки журнала: %1").arg(lines_.Size())
                       : QStringLiteral(u"Строк с «%1»: %2 из последних %3").arg(filterText_).arg(matching_.size()).arg(lines_.Size()));
}

}  // namespace virmal
