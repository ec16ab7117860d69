#include "window/Main.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <QApplication>

#include "driver/RunLoop.h"
#include "shell/Headless.h"
#include "log/BackgroundLogWriter.h"
#include "log/FileSink.h"
#include "log/SyncLogWriter.h"
#include "shell/FindDisplay.h"
#include "shell/LoadWorld.h"
#include "shell/OpenLog.h"
#include "window/ChartWindow.h"
#include "window/InfoStrip.h"
#include "window/Keys.h"
#include "window/LogTee.h"
#include "window/LogWindow.h"
#include "window/Layout.h"
#include "window/QtThreadsLeave.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

const QString kCaption = QStringLiteral(u"Вирмал");
const QString kPause = QStringLiteral(u"Пауза");
const QString kContinue = QStringLiteral(u"Продолжить");

// A field's text as the error box quotes it: a long paste is cut short.
QString Quoted(const QString& text) {
  constexpr qsizetype kShown = 24;
  return u'"' + (text.size() > kShown ? text.left(kShown) + QStringLiteral(u"…") : text) + u'"';
}

}  // namespace

// The line is kept with the picture and written on the form when the frame is shown.
void SceneCanvas::ShowStatus(std::string_view text) { PictureCanvas::ShowStatus(text); }

TFmMain::TFmMain(FormSettings settings)
    : settings_(std::move(settings)), world_(std::make_unique<World>()), tap_(std::make_shared<LogTap>()) {
  SetCaption(kCaption);
  resize(862, 461);  // the designed client size, replaced by FormCreate
  ImScene = new tk::Image(*this);
  tk::SetBounds(*ImScene, 0, 0, 857, 433);
  Label1 = new tk::Label(*this, QStringLiteral(u"Введите N И М: "));
  tk::SetBounds(*Label1, 56, 136, std::max(82, Label1->sizeHint().width()), 13);
  BtnExit = new tk::Button(*this, QStringLiteral(u"Выход"));
  tk::SetBounds(*BtnExit, 784, 432, 75, 25);
  BtnPause = new tk::Button(*this, kPause);
  tk::SetBounds(*BtnPause, 96, 360, 75, 25);
  Edit1 = new tk::Edit(*this, QStringLiteral("20"));
  tk::SetBounds(*Edit1, 144, 128, 121, 21);
  Edit2 = new tk::Edit(*this, QStringLiteral("30"));
  tk::SetBounds(*Edit2, 264, 128, 121, 21);
  Button1 = new tk::Button(*this, QStringLiteral(u"Старт"));
  tk::SetBounds(*Button1, 392, 128, 75, 25);
  setTabOrder(BtnExit, BtnPause);
  setTabOrder(BtnPause, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  Timer1.SetInterval(100);

  BtnExit->OnClick = [this] { BtnExitClick(); };
  BtnPause->OnClick = [this] { BtnPauseClick(); };
  Button1->OnClick = [this] { Button1Click(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  OnClose = [this] {
    // The windows of its own go with it, or they would keep the program open.
    if (chart_) chart_->close();
    if (logWindow_) logWindow_->close();
    StopRecording();
    CloseLog();
  };

  // Everything added to the design comes through the keys, the mouse over the map and the overlay.
  ImScene->OnPaint = [this](QPainter& painter) { PaintOverlay(painter); };
  ImScene->OnMouseMove = [this](QPoint at, Qt::MouseButtons buttons) { HoverMap(at, buttons); };
  ImScene->OnMouseLeave = [this] { HoverMap(std::nullopt); };
  ImScene->OnMouseDown = [this](QPoint at, Qt::MouseButton button) { PressMap(at, button); };
  ImScene->OnMouseUp = [this](QPoint at, Qt::MouseButton button) { ReleaseMap(at, button); };
  ImScene->OnWheel = [this](QPoint at, double notches) { WheelMap(at, notches); };
  strip_ = new InfoStrip(this);
  strip_->Lines = [this] { return StripLines(); };
  showLater_.setSingleShot(true);
  QObject::connect(&showLater_, &QTimer::timeout, this, [this] { tk::RunGuarded(this, [this] { ShowFrame(true); }); });
  keys_ = std::make_unique<KeyFilter>(*this);
  FormCreate();
}

TFmMain::~TFmMain() {
  Timer1.SetEnabled(false);
  // A video still open is finished as it stands, with no box: the form is going.
  if (video_) {
    std::string ignored;
    video_->Close(ignored);
  }
  CloseLog();
  // The picture draws with the teams' threads: it goes first.
  picture_.reset();
}

void TFmMain::FormCreate() {
  move(0, 0);
  // The monitor is the one holding the window, so its width is read once the window stands at 0, 0.
  const WindowLayout layout = LayOutWindow(tk::ScreenHeight(), tk::MonitorWidth(*this));
  tk::SetBounds(*this, layout.Window.Left, layout.Window.Top, layout.Window.Width, layout.Window.Height);
  tk::SetBounds(*ImScene, layout.Scene.Left, layout.Scene.Top, layout.Scene.Width, layout.Scene.Height);
  tk::SetBounds(*BtnExit, layout.Exit.Left, layout.Exit.Top, layout.Exit.Width, layout.Exit.Height);
  MakePicture();
  tk::SetBounds(*BtnPause, layout.Pause.Left, layout.Pause.Top, layout.Pause.Width, layout.Pause.Height);
  PlaceStrip();

  if (settings_.load) {
    // The saved world's generator goes on where it stopped; its size is the world's own.
    loaded_ = true;
    seed_ = settings_.load->rngState;
    Edit1->setText(QString::number(settings_.load->world->N));
    Edit2->setText(QString::number(settings_.load->world->M));
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    // Greyed: a loaded world's size cannot change.
    Edit1->setEnabled(false);
    Edit2->setEnabled(false);
  } else {
    seed_ = settings_.seed ? *settings_.seed : ClockSeed();
  }
  rng_.SetState(seed_);

  PrepareLog();

  Timer1.SetEnabled(false);
  BtnPause->setEnabled(false);
  clearView_ = settings_.clearView;
  if (loaded_) {
    ShowSavedWorld();
    // Enter or Старт continues it.
    Button1->setFocus();
    return;
  }
  // Typing the map's size goes to the rows field at once, in place of the default.
  Edit1->setFocus();
  Edit1->selectAll();
}

void TFmMain::MakePicture() {
  if (!team_) {
    // Its maps change size from run to run: the team looks at each tick's.
    team_ = std::make_unique<TickTeam>(Workers::DefaultCount(), kDefaultTeamFromCities);
    // Beside the team and the log's thread, never more threads than cores.
    drawTeam_ = std::make_unique<Workers>(std::clamp(SpareCores(team_->workers.Count() + 1), 1, 4));
  }
  picture_.reset();
  picture_ = std::make_unique<SceneCanvas>(ImScene->width(), ImScene->height(), *this);
  drawAlongside_ = drawTeam_->Count() > 1;
  if (drawAlongside_) {
    picture_->ShareDrawing(drawTeam_.get());
  } else if (team_->workers.Count() > 1) {
    picture_->ShareDrawing(&team_->workers);
  }
  ImScene->SetPicture(picture_->Image());
}

bool FormSettings::DesignedLog() const {
  return !noLog && logForm.Designed() && logPath != kLogToStdout && !CompressedLogName(logPath);
}

void TFmMain::PrepareLog() {
  std::string error;
  if (settings_.noLog) {
    log_.UseOutput(nullptr);
    return;
  }
  if (!settings_.DesignedLog()) {
    // In the form asked for, as headless writes it, on the log's own thread; the log window sees the designed lines.
    Options form;
    form.log = settings_.logPath;
    form.logUtf8 = settings_.logForm.utf8;
    form.logLf = settings_.logForm.lf;
    form.logTicks = settings_.logForm.ticks;
    const uint64_t firstTick = settings_.load ? settings_.load->world->TicksDone + 1 : 1;
    auto output = OpenHeadlessLog(form, firstTick, 0, error, std::make_unique<TapFormatter>(tap_));
    log_.UseOutput(std::move(output));
    if (!log_.IsOpen()) ShowError(QString::fromStdString("Cannot prepare the " + error + "."));
    return;
  }
  // A log that cannot be prepared is reported once; the run goes on without one.
  if (auto file = FileSink::Open(settings_.logPath, FileSink::kEmptyNow, error)) {
    log_.UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<LogTee>(std::move(file), tap_), settings_.logPath));
  } else {
    log_.UseOutput(nullptr);
    ShowError(QString::fromStdString("Cannot prepare the " + error + "."));
  }
}

void TFmMain::WriteLogInBackground() {
  if (!settings_.DesignedLog()) return;  // written so from the start
  // Nothing is written before the first tick: the file opened afresh is the same empty file.
  std::string error;
  auto file = FileSink::Open(settings_.logPath, FileSink::kEmptyNow, error);
  if (!file) return;  // the writer it has goes on
  log_.UseOutput(std::make_unique<BackgroundLogWriter>(std::make_unique<LogTee>(std::move(file), tap_), settings_.logPath));
}

bool TFmMain::ReadField(const tk::Edit& edit, const QString& fieldName, int32_t& value) {
  if (tk::StrToInt(edit.text(), value) && value >= 1 && value <= kMaxMapSide) return true;
  ShowError(QStringLiteral(u"%1 не годится как %2: введите целое число от 1 до %3.")
                .arg(Quoted(edit.text()), fieldName)
                .arg(kMaxMapSide));
  return false;
}

void TFmMain::Button1Click() {
  if (Busy() || State() != Phase::Waiting) return;
  int32_t n = 0, m = 0;
  // Both fields are read again on every press; a refusal changes nothing.
  if (!ReadField(*Edit1, QStringLiteral(u"число строк N"), n)) return;
  if (!ReadField(*Edit2, QStringLiteral(u"число столбцов M"), m)) return;
  if (loaded_) {
    // The fields show the saved world's size and cannot be edited; the world decides.
    *world_ = *settings_.load->world;
    n = world_->N;
    m = world_->M;
    // The run draws on a fresh picture, as a headless --load does: nothing of the preview stays.
    MakePicture();
  }
  world_->N = n;
  world_->M = m;
  ShowStartControls(false);
  BtnPause->setEnabled(true);
  ApplyPace();
  Timer1.SetEnabled(true);
  world_->CellW = ImScene->width() / m;
  world_->CellH = ImScene->height() / n;
  if (!loaded_) GenerateWorld(*world_, rng_);
  ApplyView();
  timeline_.Start(*world_, rng_.State(), picture_.get(), log_.LinesWritten());
  // A large map's lines are made and written by the log's own thread while the next tick runs, as headless.
  if (int64_t{n} * m >= kSharedFromCities && log_.IsOpen()) WriteLogInBackground();
  // No key may end a run by surprise: the focus leaves the fields for the pause button.
  BtnPause->setFocus();
  rate_.Restart();
  ShowFrame(true);
}

void TFmMain::BtnPauseClick() {
  if (Busy() || over_) return;
  if (racing_) {
    // Pressing the button stops running to the end first, then acts as always.
    racing_ = false;
    ApplyPace();
  }
  if (Timer1.Enabled()) {
    Timer1.SetEnabled(false);
    BtnPause->setText(kContinue);
    // Paused, the log on disk holds every tick run.
    SettleLog();
  } else {
    Timer1.SetEnabled(true);
    BtnPause->setText(kPause);
  }
  rate_.Restart();
  ShowFrame(true);
}

void TFmMain::BtnExitClick() {
  CloseLog();
  close();
}

void TFmMain::Timer1Timer() {
  // The error box's own event loop keeps delivering timer events: never start a tick inside another or under a box.
  if (Busy() || world_->N == 0 || over_) return;
  ticking_ = true;
  // Cleared however the tick ends, so that an error box for a failed tick does not stop the run for good.
  struct TickDone {
    bool& flag;
    ~TickDone() { flag = false; }
  } done{ticking_};
  if (racing_ || kPaces[pace_] == 0) {
    // As fast as possible: ticks in slices shorter than a frame, the window's events between them.
    constexpr qint64 kSliceNs = 12'000'000;
    RunSlice(kSliceNs);
  } else {
    RunOneTick();
  }
  picture_->FinishRender();
  ShowFrame(false);
}

bool TFmMain::RunSlice(std::optional<qint64> sliceNs) {
  QElapsedTimer slice;
  slice.start();
  bool goesOn = true;
  bool afterTick = false;  // an exception from there finds the picture already handled
  // A tick reached before is replayed: the log holds it already. A slice is
  // all replays or none, so it ends where the furthest tick is passed.
  replaying_ = timeline_.Replaying(*world_);
  auto take = [&](const TickResult& result) {
    afterTick = true;
    goesOn = AfterTick(result);
    afterTick = false;
    return goesOn;
  };
  CallHook hook([&](const World& world, const TickResult& result) {
    return take(result) && sliceNs && Timer1.Enabled() && slice.nsecsElapsed() < *sliceNs &&
           timeline_.Replaying(world) == replaying_;
  });
  LoopResult loop;
  try {
    loop = RunTicks({*world_, rng_, replaying_ ? timeline_.ReplayLog() : log_, picture_.get(), team_.get()},
                    {sliceNs ? std::nullopt : std::optional<uint64_t>(1)}, &hook);
  } catch (...) {
    if (!afterTick) picture_->Render();
    throw;
  }
  // The loop sees a failed write before the hook; the tick was run and drawn all the same.
  if (loop.end == LoopEnd::kLogFailed) take(loop.last);
  return goesOn;
}

bool TFmMain::AfterTick(TickResult result) {
  // The picture is whole before anything can show or save it; its own threads may draw it while the next tick runs.
  if (drawAlongside_) {
    picture_->StartRender();
  } else {
    picture_->Render();
  }
  ++ticksRun_;
  rate_.Count();
  if (!replaying_) {
    history_.Add(*world_, result);
    timeline_.Reached(*world_, rng_.State(), picture_.get(), result.GameOver, log_.LinesWritten());
  }
  if (result.GameOver) {
    Timer1.SetEnabled(false);
    over_ = true;
    racing_ = false;
    BtnPause->setVisible(false);
    // The pause button is gone; the focus goes to the form, where no key ends anything.
    setFocus();
    ShowFrame(true);
    if (result.LogWritten) result.LogWritten = FlushLog();
  }
  if (!result.LogWritten) {
    ReportLogFailure();
    return false;
  }
  return !result.GameOver;
}

bool TFmMain::FlushLog() {
  // A log in another form numbers its ticks by their ends: it is only waited for, the next tick answers.
  if (!settings_.DesignedLog()) {
    log_.PendingBytes();
    return true;
  }
  return log_.Flush();
}

bool TFmMain::SettleLog() {
  // Written by the log's thread: one more Flush returns once the last tick's lines are out.
  if (!log_.IsOpen() || FlushLog()) return true;
  ReportLogFailure();
  return false;
}

void TFmMain::ReportLogFailure() {
  racing_ = false;
  // Paused as the pause button would, so that one box is shown and the user can continue (and retry) or leave.
  if (Timer1.Enabled()) {
    Timer1.SetEnabled(false);
    BtnPause->setText(kContinue);
  }
  ApplyPace();
  ShowFrame(true);
  ShowError(QString::fromStdString("Cannot write the " + log_.LastError() + ".") +
            (over_ ? QString() : QStringLiteral(" The run is paused; press \"%1\" to try again.").arg(kContinue)));
}

void TFmMain::CloseLog() {
  if (!log_.IsOpen()) return;
  if (!log_.Close()) std::cerr << "virmal: cannot write the " << log_.LastError() << "\n";
}

void TFmMain::ShowError(const QString& text) {
  boxOpen_ = true;
  tk::ShowErrorBox(this, text);
  boxOpen_ = false;
}

void TFmMain::ShowStartControls(bool shown) {
  Edit1->setVisible(shown);
  Edit2->setVisible(shown);
  Button1->setVisible(shown);
  Label1->setVisible(shown);
}

TFmMain::Phase TFmMain::State() const {
  if (world_->N == 0) return Phase::Waiting;
  if (over_) return Phase::Over;
  return Timer1.Enabled() ? Phase::Running : Phase::Paused;
}

bool TFmMain::OwnsWindow(const QWidget* window) const {
  return window == this || (chart_ && window == chart_) || (logWindow_ && window == logWindow_);
}

int RunWindow(int argc, char** argv, const Options& options, std::optional<SavedWorld> load) {
  const std::optional<uint32_t> seed = options.seed;
  // Qt would end the program with an abort.
  std::string why;
  if (!FindDisplay(why)) {
    std::cerr << NoDisplayLine(why);
    return 2;
  }
  FormSettings settings;
  settings.seed = seed;
  settings.clearView = options.clearView;
  settings.logPath = options.log;
  settings.noLog = WritesNoLog(options);
  settings.logForm = {options.logUtf8, options.logLf, options.logTicks};
  settings.load = std::move(load);
  // The options are ours and already checked: Qt sees only the program's name.
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("virmal"), nullptr};
  const QtThreadsLeave threads;  // before the application: it ends after it
  QApplication app(qtArgc, qtArgv);
  InstallStopHandlers();

  TFmMain form(settings);
  if (!seed && !load) std::cerr << "virmal: seed " << form.Seed() << "\n";
  // SIGINT, SIGTERM and SIGHUP only set a flag; it is looked at between events.
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&form] {
    if (!StopRequested()) return;
    form.CloseLog();
    QApplication::exit(128 + StopRequested());
  });
  stopWatch.start(50);
  form.show();
  // Without a window manager nothing gives the window the keyboard; it takes it itself.
  form.activateWindow();
  return app.exec();
}

}  // namespace virmal
