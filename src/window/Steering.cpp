// The keys that steer a run: pause, one tick, the pace, to the end, a new run.
#include <algorithm>
#include <iostream>

#include <QGuiApplication>
#include <QScreen>

#include "window/ChartWindow.h"
#include "window/LogWindow.h"
#include "window/Main.h"
#include "window/TimelineBar.h"
#include "window/Texts.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

// How long a frame stands on the display, from its refresh rate.
qint64 FrameNs(const QWidget& window) {
  const QScreen* screen = window.screen();
  const double hz = screen ? std::clamp(screen->refreshRate(), 24.0, 240.0) : 60.0;
  return static_cast<qint64>(1e9 / hz);
}

// The end of the log file that the log window starts from: some 100,000 lines.
constexpr std::size_t kLogTailBytes = 12u << 20;

// How often the log window takes the new lines while the run goes.
constexpr qint64 kLogWindowMs = 100;

// While running to the end the map is shown only now and then, for the progress line.
constexpr qint64 kRaceFrameNs = 250'000'000;

QString PaceText(int pace) {
  return kPaces[pace] == 0 ? QStringLiteral(u"как можно быстрее")
                           : Counted(static_cast<uint64_t>(kPaces[pace]), u"такт", u"такта", u"тактов") +
                                 QStringLiteral(u" в секунду");
}

}  // namespace

void TFmMain::PauseKey() {
  // Exactly what the button does, and only when the button could be pressed.
  if (BtnPause->isVisible() && BtnPause->isEnabled()) BtnPause->click();
}

void TFmMain::StepKey() {
  if (Busy() || State() != Phase::Paused) return;
  ticking_ = true;
  struct TickDone {
    bool& flag;
    ~TickDone() { flag = false; }
  } done{ticking_};
  if (RunOneTick()) SettleLog();
  rate_.Restart();
  ShowFrame(true);
}

void TFmMain::FasterKey() {
  pace_ = std::min(pace_ + 1, kPaceCount - 1);
  ApplyPace();
  Say(QStringLiteral(u"Темп: ") + PaceText(pace_));
}

void TFmMain::SlowerKey() {
  pace_ = std::max(pace_ - 1, 0);
  ApplyPace();
  Say(QStringLiteral(u"Темп: ") + PaceText(pace_));
}

void TFmMain::ApplyPace() {
  const int32_t perSecond = kPaces[pace_];
  Timer1.SetInterval(racing_ || perSecond == 0 ? 0 : 1000 / perSecond);
}

void TFmMain::RunToEndKey() {
  const Phase phase = State();
  if (Busy() || (phase != Phase::Running && phase != Phase::Paused)) return;
  racing_ = true;
  raceFromRunning_ = phase == Phase::Running;
  ApplyPace();
  // The run goes on, and the button says so, until the end or a key.
  Timer1.SetEnabled(true);
  BtnPause->setText(QStringLiteral(u"Пауза"));
  rate_.Restart();
  ShowFrame(true);
}

void TFmMain::StopRace() {
  if (!racing_) return;
  racing_ = false;
  if (!raceFromRunning_) {
    Timer1.SetEnabled(false);
    BtnPause->setText(QStringLiteral(u"Продолжить"));
    SettleLog();
  }
  ApplyPace();
  rate_.Restart();
  Say(QStringLiteral(u"Остановлено на такте %1").arg(world_->TicksDone));
}

void TFmMain::InfoKey() {
  info_ = !info_;
  ImScene->Invalidate();
}

void TFmMain::HelpKey() {
  help_ = !help_;
  ImScene->Invalidate();
}

void TFmMain::EscapeKey() {
  help_ = false;
  ImScene->Invalidate();
}

void TFmMain::EnterKey() {
  if (State() == Phase::Waiting && Button1->isVisible()) Button1->click();
}

void TFmMain::NewRunKey() {
  if (Busy() || State() != Phase::Over) return;
  // A new world, generator and picture; the log is emptied as at start-up, so it holds this run only.
  StopRecording();
  world_ = std::make_unique<World>();
  over_ = false;
  loaded_ = false;
  settings_.load.reset();
  seed_ = ClockSeed();
  rng_.SetState(seed_);
  std::cerr << "virmal: seed " << seed_ << "\n";
  MakePicture();
  ClearText();
  PrepareLog();
  history_.Clear();
  timeline_.Clear();
  if (chart_) chart_->Reset();
  if (logWindow_) logWindow_->Reset();
  tap_->Take();
  outline_.reset();
  clearTick_ = UINT64_MAX;
  clearPicture_ = QImage();
  clearLabels_.clear();
  view_.Fit();
  ApplyView();
  Edit1->setReadOnly(false);
  Edit2->setReadOnly(false);
  Edit1->setEnabled(true);
  Edit2->setEnabled(true);
  ShowStartControls(true);
  BtnPause->setText(QStringLiteral(u"Пауза"));
  BtnPause->setEnabled(false);
  BtnPause->setVisible(true);
  Edit1->setFocus();
  Edit1->selectAll();
  Say(QStringLiteral(u"Новый прогон, зерно %1").arg(seed_));
}

void TFmMain::ChartKey() {
  if (!chart_) {
    chart_ = new ChartWindow(this, [this] { return FileStem(); }, settings_.saveDir);
    // Over the map's lower right, clear of the start controls and the information box.
    chart_->move(std::max(0, width() - chart_->width() - 24), std::max(0, height() - chart_->height() - 90));
  }
  if (chart_->isVisible()) {
    chart_->hide();
    return;
  }
  chart_->Follow(history_);
  chart_->ShowTick(TakenBack());
  chart_->show();
  chart_->raise();
}

void TFmMain::ViewKey() {
  clearView_ = !clearView_;
  // Each view fits the map its own way; the zoom starts afresh.
  view_.Fit();
  ApplyView();
  Say(clearView_ ? QStringLiteral(u"Вид: ясный") : QStringLiteral(u"Вид: как задумано"));
  ShowFrame(true);
}

void TFmMain::LogKey() {
  if (!logWindow_) {
    logWindow_ = new LogWindow(this);
    // Over the map's lower left, clear of the start controls.
    logWindow_->move(24, std::max(0, height() - logWindow_->height() - 90));
  }
  if (logWindow_->isVisible()) {
    logWindow_->hide();
    tap_->SetOn(false);
    return;
  }
  // The lines written so far come from the file, once the log's thread has written them all;
  // the lines that follow, from what the writer writes. A log in another form is read from then on.
  SettleLog();
  logWindow_->Reset();
  if (settings_.DesignedLog()) logWindow_->Take(ReadFileTail(settings_.logPath, kLogTailBytes));
  logWindow_->SayNoLog(settings_.noLog);
  logWindowBase_ = log_.LinesWritten() - logWindow_->LinesTaken();
  logWindow_->ShowUpTo(LogLinesShown());
  tap_->SetOn(true);
  tap_->TakeDropped();
  logWindow_->show();
  logWindow_->raise();
}

void TFmMain::Say(const QString& note) {
  note_ = note;
  noteAt_.start();
  ImScene->Invalidate();
  // The note goes once it has been read.
  QTimer::singleShot(kNoteMs + 50, this, [this] { ImScene->Invalidate(); });
}

void TFmMain::ShowFrame(bool now) {
  // Nothing shows a picture its threads are still drawing.
  picture_->FinishRender();
  // The clear view and a zoomed one are drawn anew for every frame shown: at the fast paces every
  // other display frame, so that looking costs the ticks little (bench WindowViewing).
  const bool costly = clearView_ || !view_.Fitted();
  const qint64 frameNs = racing_ ? kRaceFrameNs : FrameNs(*this) * (costly ? 2 : 1);
  const int32_t perSecond = kPaces[pace_];
  // Paces the display keeps up with show every tick; faster ones the latest tick of each frame.
  const bool held = racing_ || perSecond == 0 || 1'000'000'000 / perSecond < frameNs;
  if (!now && held && shownAt_.isValid() && shownAt_.nsecsElapsed() < frameNs) {
    if (!showLater_.isActive()) {
      showLater_.start(static_cast<int>((frameNs - shownAt_.nsecsElapsed()) / 1'000'000) + 1);
    }
    return;
  }
  showLater_.stop();
  shownAt_.start();
  RecordShownFrame();
  if (!picture_->Status().empty()) {
    const QString line = FromCp1251(picture_->Status());
    TextOut(1, height() - TextHeight(line), line);
    PlaceStrip();
  }
  if (clearView_ && world_->N > 0 && clearTick_ != world_->TicksDone) {
    clearLabels_ = RenderClearView(
        *world_, view_.Transform(*world_, ImScene->size(), QSize(picture_->Width(), picture_->Height()), true),
        ImScene->width(), ImScene->height(), clearPicture_);
    clearTick_ = world_->TicksDone;
  }
  ImScene->Invalidate();
  if (timelineStrip_ && timelineShown_) timelineStrip_->update();
  if (chart_ && chart_->isVisible()) {
    chart_->Follow(history_);
    chart_->ShowTick(TakenBack());
  }
  if (logWindow_ && logWindow_->isVisible()) {
    // Read by a person: ten times a second is enough while the run goes, and costs the ticks little.
    if (State() != Phase::Running || !logTakenAt_.isValid() || logTakenAt_.elapsed() >= kLogWindowMs) {
      logTakenAt_.start();
      std::string taken = tap_->Take();
      if (State() == Phase::Paused && settings_.DesignedLog() && tap_->TakeDropped()) {
        // The run went faster than the window takes lines: paused, the file has them all, without gaps.
        logWindow_->Reset();
        logWindow_->Take(ReadFileTail(settings_.logPath, kLogTailBytes));
      } else {
        logWindow_->Take(std::move(taken));
      }
    }
    logWindow_->ShowUpTo(LogLinesShown());
  } else if (tap_->On()) {
    tap_->SetOn(false);  // closed by its own window's button
  }
}


}  // namespace virmal
