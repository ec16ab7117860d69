// What the window draws over the shown picture: the clear view, a state's
// outline, the information box, the tooltip of the city under the mouse and
// the help. None of it touches the picture.
#include "window/InfoStrip.h"
#include "window/Keys.h"
#include "window/Main.h"
#include "window/MapMarks.h"
#include "window/OverlayBox.h"
#include "window/Texts.h"
#include "world/Tally.h"

namespace virmal {
namespace {

// Formats a measured rate with a decimal comma: 9.5 gives "9,5" and 42.3 gives "42". Zero or less,
// as when nothing has been measured, gives a dash.
QString Rate(double perSecond) {
  if (perSecond <= 0) return QStringLiteral(u"—");
  return QString::number(perSecond, 'f', perSecond < 10 ? 1 : 0).replace(u'.', u',');
}

}  // namespace

// Builds the lines anew from the phase, the world and the pace. The waiting phase returns early
// with prompts alone, so the tally below is made just for a run that has begun.
QStringList TFmMain::InfoLines() const {
  QStringList lines;
  const QString source = loaded_ ? QStringLiteral(u"продолжение %1").arg(QString::fromStdString(
                                                                              settings_.load ? settings_.load->path : ""))
                                 : QStringLiteral(u"зерно %1").arg(seed_);
  const Phase phase = State();
  if (phase == Phase::Waiting) {
    if (loaded_) {
      // Relies on settings_.load holding a world whenever loaded_ is set in the waiting phase.
      const World& saved = *settings_.load->world;
      lines << QStringLiteral(u"Сохранённый мир %1 × %2, такт %3: «Старт» продолжит его")
                   .arg(saved.N)
                   .arg(saved.M)
                   .arg(saved.TicksDone);
      lines << QString::fromStdString(settings_.load->path);
    } else {
      lines << QStringLiteral(u"Зерно %1 · введите N и M и нажмите «Старт» или Enter").arg(seed_);
    }
    lines << QStringLiteral(u"F1 — клавиши");
    return lines;
  }
  const World& world = *world_;
  const Tally tally = TallyWorld(world);
  // One factor is widened first, so the product is not computed in 32 bits.
  const int64_t cities = int64_t{world.N} * world.M;
  lines << QStringLiteral(u"Такт %1 · %2 · карта %3 × %4").arg(world.TicksDone).arg(source).arg(world.N).arg(world.M);
  QString states = QStringLiteral(u"Государств: %1").arg(tally.states);
  if (tally.leader) {
    // The three texts go in through a single arg call, so a "%2" inside a state's name would not
    // be taken for a placeholder.
    states += QStringLiteral(u" · лидер %1: %2, %3 карты")
                  .arg(NameText(tally.leader->Name),
                       Counted(static_cast<uint64_t>(tally.leaderSize), u"город", u"города", u"городов"),
                       Percent(cities > 0 ? static_cast<double>(tally.leaderSize) / static_cast<double>(cities) : 0));
  }
  lines << states;
  // A race ignores the chosen pace, so its line replaces the pace line; a finished run shows
  // neither.
  if (racing_) {
    lines << QStringLiteral(u"До конца как можно быстрее: %1 тактов/с · любая клавиша остановит").arg(Rate(rate_.PerSecond()));
  } else if (phase != Phase::Over) {
    const QString pace = kPaces[pace_] == 0 ? QStringLiteral(u"как можно быстрее")
                                            : QStringLiteral(u"%1 тактов/с").arg(kPaces[pace_]);
    // The chosen pace stands beside the measured one, and the latter is a dash while paused
    // because no ticks are running to measure.
    lines << QStringLiteral(u"Темп: %1 · идёт %2 тактов/с")
                 .arg(pace, phase == Phase::Running ? Rate(rate_.PerSecond()) : QStringLiteral(u"—"));
  }
  if (phase == Phase::Paused) lines << QStringLiteral(u"Пауза · → — один такт · Пробел — продолжить");
  if (phase == Phase::Over) {
    lines << QStringLiteral(u"Конец: %1 владеет всей картой %2")
                 .arg(tally.leader ? NameText(tally.leader->Name) : QString(), AfterTicks(world.TicksDone));
    lines << QStringLiteral(u"N — новый прогон");
  }
  return lines;
}

QStringList TFmMain::TipLines() const {
  if (!mouse_ || State() == Phase::Waiting) return {};
  const auto cell = CellUnder(*mouse_);
  if (!cell) return {};
  return CityTip(*world_, *cell);
}

// Has two paths that must agree with what is on screen: plain stretching for the fitted designed
// view, and the inverse of the view's transform for a zoomed or clear one. PaintOverlay makes the
// same choice for the outline, so change both together.
std::optional<Cell> TFmMain::CellUnder(QPoint at) const {
  if (world_->N <= 0) return std::nullopt;
  if (view_.Fitted() && !clearView_) {
    // The designed view as it always was: the picture stretched to the control.
    const double sx = static_cast<double>(picture_->Width()) / std::max(1, ImScene->width());
    // A picture 1000 pixels high in a control 500 high gives sy = 2, so y = 100 in the control is
    // row pixel 200 of the picture. The max guards the division against a control of no height.
    const double sy = static_cast<double>(picture_->Height()) / std::max(1, ImScene->height());
    return CellAt(*world_, QPoint(static_cast<int>(at.x() * sx), static_cast<int>(at.y() * sy)));
  }
  return view_.CellAt(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), clearView_, at);
}

QRectF TFmMain::CellOnScreen(Cell cell) const {
  return view_.CellRect(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), clearView_, cell);
}

QStringList TFmMain::StripLines() const {
  QStringList lines;
  // A race shows the information even when it is switched off, since these lines say how to stop
  // it.
  if (info_ || racing_) lines = InfoLines();
  // Said whatever else is shown: the keys go on being watched.
  if (video_) lines << RecordingNote();
  // isValid comes first because the elapsed time of a timer that was never started is undefined.
  if (!note_.isEmpty() && noteAt_.isValid() && noteAt_.elapsed() < kNoteMs) lines << note_;
  return lines;
}

// Tracks the pointer for the tooltip and turns a held left press into panning. An empty `at`
// clears mouse_, which takes the tooltip away.
void TFmMain::HoverMap(std::optional<QPoint> at, Qt::MouseButtons buttons) {
  if (at && pressAt_ && (buttons & Qt::LeftButton)) {
    // A press that moves pans the map; it is no click any more.
    if (!dragging_ && (*at - *pressAt_).manhattanLength() > 4) dragging_ = true;
    // From a press at (100, 100), a move to (102, 102) is a length of 4 and still a click, while
    // (103, 102) makes 5 and starts a drag. The first pan covers the whole way from the press, as
    // dragFrom_ has not moved until then.
    if (dragging_) {
      view_.PanBy(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), clearView_,
                  QPointF(*at - dragFrom_));
      // Moved along so that the next event pans by the new movement alone.
      dragFrom_ = *at;
      ApplyView();
    }
  }
  mouse_ = at;
  ImScene->Invalidate();
}

void TFmMain::PressMap(QPoint at, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  pressAt_ = at;
  dragFrom_ = at;
  dragging_ = false;
}

void TFmMain::ReleaseMap(QPoint at, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  // Read before the two resets below erase it. A drag that ends where it began is still no click,
  // because dragging_ stays set until the release.
  const bool click = pressAt_ && !dragging_;
  pressAt_.reset();
  dragging_ = false;
  if (click) ClickMap(at);
}

void TFmMain::ClickMap(QPoint at) {
  if (State() == Phase::Waiting) return;
  const auto cell = CellUnder(at);
  // A click outlines the state of the city clicked; the next click takes the outline away, or moves it.
  const std::optional<Cell> state = cell ? std::optional<Cell>(StateOf(*world_, *cell)) : std::nullopt;
  // Clears the outline in three cases: the click missed the map, hit the state already outlined,
  // or hit one that no longer stands.
  outline_ = state && state != outline_ && StateStands(*world_, *state) ? state : std::nullopt;
  ImScene->Invalidate();
}

// Paints from the bottom up: the clear picture, the outline, the tooltip, then the help over them
// all.
void TFmMain::PaintOverlay(QPainter& painter) {
  const QRect area = ImScene->rect();
  const bool shown = world_->N > 0;
  if (clearView_ && !clearPicture_.isNull() && shown) painter.drawImage(QPoint(0, 0), clearPicture_);
  const QSize pictureSize(picture_->Width(), picture_->Height());
  // Checked at each painting, because a state outlined earlier may have left the map as the run
  // went on.
  if (outline_ && StateStands(*world_, *outline_)) {
    const QTransform toWidget = view_.Fitted() && !clearView_
                                    ? QTransform::fromScale(static_cast<double>(ImScene->width()) / std::max(1, picture_->Width()),
                                                            static_cast<double>(ImScene->height()) / std::max(1, picture_->Height()))
                                    : view_.Transform(*world_, ImScene->size(), pictureSize, clearView_);
    PaintStateOutline(painter, *world_, *outline_, toWidget);
  }
  // The information goes in the strip below the map, never over it.
  if (strip_) strip_->update();
  // Hidden during a drag, when the map moves along under the pointer.
  if (mouse_ && !dragging_) {
    if (const auto cell = CellUnder(*mouse_)) {
      // While waiting the list is empty, and PaintTextBoxBeside then draws nothing. The city's
      // rectangle is passed so that the box can stand clear of it.
      const QStringList tip = State() == Phase::Waiting ? QStringList() : CityTip(*world_, *cell);
      PaintTextBoxBeside(painter, area, tip, CellOnScreen(*cell).toAlignedRect(), *mouse_);
    }
  }
  if (help_) {
    std::vector<std::pair<QString, QString>> rows;
    for (const KeyBinding& key : WindowKeys()) {
      // The table follows the bindings themselves, and one without a name is left out of the help.
      if (key.name) rows.emplace_back(QString::fromUtf16(key.name), QString::fromUtf16(key.meaning));
    }
    rows.emplace_back(QStringLiteral(u"мышь"),
                      QStringLiteral(u"над городом — его сведения; щелчок — обвести его государство; "
                                     u"колесо — масштаб; перетаскивание — сдвиг"));
    PaintKeyTable(painter, area, QStringLiteral(u"Клавиши"), rows);
  }
}

}  // namespace virmal
