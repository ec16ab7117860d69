#include "window/Main.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QStringDecoder>

#include "shell/Headless.h"
#include "log/FileSink.h"
#include "log/SyncLogWriter.h"
#include "log/Utf8.h"
#include "driver/RunTick.h"
#include "window/Layout.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

const QString kCaption = QStringLiteral(u"Вирмал");
const QString kPause = QStringLiteral(u"Пауза");
const QString kContinue = QStringLiteral(u"Продолжить");

QString FromCp1251(std::string_view bytes) {
  QStringDecoder decoder("windows-1251");
  if (decoder.isValid()) return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return QString::fromStdString(Cp1251ToUtf8(bytes));
}

// A field's text as the error box quotes it: a long paste is cut short.
QString Quoted(const QString& text) {
  constexpr qsizetype kShown = 24;
  return u'"' + (text.size() > kShown ? text.left(kShown) + QStringLiteral(u"…") : text) + u'"';
}

}  // namespace

void SceneCanvas::ShowStatus(std::string_view text) {
  PictureCanvas::ShowStatus(text);
  const QString line = FromCp1251(text);
  form_.TextOut(1, form_.height() - form_.TextHeight(line), line);
}

void SceneCanvas::HidePause() { form_.BtnPause->setVisible(false); }

TFmMain::TFmMain(FormSettings settings) : settings_(std::move(settings)), world_(std::make_unique<World>()) {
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
  OnClose = [this] { CloseLog(); };
  FormCreate();
}

TFmMain::~TFmMain() {
  Timer1.SetEnabled(false);
  CloseLog();
}

void TFmMain::FormCreate() {
  move(0, 0);
  // The monitor is the one holding the window, so its width is read once the window stands at 0, 0.
  const WindowLayout layout = LayOutWindow(tk::ScreenHeight(), tk::MonitorWidth(*this));
  tk::SetBounds(*this, layout.Window.Left, layout.Window.Top, layout.Window.Width, layout.Window.Height);
  tk::SetBounds(*ImScene, layout.Scene.Left, layout.Scene.Top, layout.Scene.Width, layout.Scene.Height);
  tk::SetBounds(*BtnExit, layout.Exit.Left, layout.Exit.Top, layout.Exit.Width, layout.Exit.Height);
  picture_ = std::make_unique<SceneCanvas>(ImScene->width(), ImScene->height(), *this);
  ImScene->SetPicture(picture_->Image());
  tk::SetBounds(*BtnPause, layout.Pause.Left, layout.Pause.Top, layout.Pause.Width, layout.Pause.Height);

  seed_ = settings_.seed ? *settings_.seed : ClockSeed();
  rng_.SetState(seed_);

  std::string error;
  // A log that cannot be prepared is reported once; the run goes on without one.
  if (auto file = FileSink::Open(settings_.logPath, FileSink::kEmptyNow, error)) {
    log_.UseOutput(std::make_unique<SyncLogWriter>(std::move(file), settings_.logPath));
  } else {
    ShowError(QString::fromStdString("Cannot prepare the " + error + "."));
  }

  Timer1.SetEnabled(false);
  BtnPause->setEnabled(false);
}

bool TFmMain::ReadField(const tk::Edit& edit, const char* fieldName, int32_t& value) {
  if (tk::StrToInt(edit.text(), value) && value >= 1 && value <= kMaxMapSide) return true;
  ShowError(QStringLiteral("%1 is not a valid %2: enter a whole number from 1 to %3.")
                .arg(Quoted(edit.text()), QString::fromLatin1(fieldName))
                .arg(kMaxMapSide));
  return false;
}

void TFmMain::Button1Click() {
  if (Busy()) return;
  int32_t n = 0, m = 0;
  // Both fields are read again on every press; a refusal changes nothing.
  if (!ReadField(*Edit1, "number of rows N (Edit1)", n)) return;
  if (!ReadField(*Edit2, "number of columns M (Edit2)", m)) return;
  world_->N = n;
  world_->M = m;
  Edit1->hide();
  Edit2->hide();
  Button1->hide();
  Label1->hide();
  BtnPause->setEnabled(true);
  Timer1.SetEnabled(true);
  world_->CellW = ImScene->width() / m;
  world_->CellH = ImScene->height() / n;
  GenerateWorld(*world_, rng_);
}

void TFmMain::BtnPauseClick() {
  if (Busy()) return;
  if (Timer1.Enabled()) {
    Timer1.SetEnabled(false);
    BtnPause->setText(kContinue);
  } else {
    Timer1.SetEnabled(true);
    BtnPause->setText(kPause);
  }
}

void TFmMain::BtnExitClick() {
  CloseLog();
  close();
}

void TFmMain::Timer1Timer() {
  // The error box's own event loop keeps delivering timer events: never start a tick inside another or under a box.
  if (Busy() || world_->N == 0) return;
  ticking_ = true;
  // Cleared however the tick ends, so that an error box for a failed tick does not stop the run for good.
  struct TickDone {
    bool& flag;
    ~TickDone() { flag = false; }
  } done{ticking_};
  const TickResult result = RunTick(*world_, rng_, log_, picture_.get());
  ImScene->Invalidate();
  if (result.GameOver) Timer1.SetEnabled(false);
  if (!result.LogWritten) {
    // Paused as the pause button would, so that one box is shown and the user can continue (and retry) or leave.
    if (Timer1.Enabled()) {
      Timer1.SetEnabled(false);
      BtnPause->setText(kContinue);
    }
    ShowError(QString::fromStdString("Cannot write the " + log_.LastError() + ".") +
              (result.GameOver ? QString()
                                 : QStringLiteral(" The run is paused; press \"%1\" to try again.").arg(kContinue)));
  }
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

int RunWindow(int argc, char** argv, std::optional<uint32_t> seed) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "virmal: no display found (DISPLAY is not set); run with --headless instead\n";
    return 1;
  }
  // The options are ours and already checked: Qt sees only the program's name.
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("virmal"), nullptr};
  QApplication app(qtArgc, qtArgv);
  InstallStopHandlers();

  FormSettings settings;
  settings.seed = seed;
  TFmMain form(settings);
  if (!seed) std::cerr << "virmal: seed " << form.Seed() << "\n";
  // SIGINT and SIGTERM only set a flag; it is looked at between events.
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [&form] {
    if (!StopRequested()) return;
    form.CloseLog();
    QApplication::exit(128 + StopRequested());
  });
  stopWatch.start(50);
  form.show();
  return app.exec();
}

}  // namespace virmal
