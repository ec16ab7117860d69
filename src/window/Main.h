#pragma once
// The main window FmMain and its handlers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include "driver/RunTick.h"
#include "log/EventLog.h"
#include "log/ReformedFormatter.h"
#include "render/PictureCanvas.h"
#include "render/VideoEncoder.h"
#include "shell/LoadWorld.h"
#include "shell/Options.h"
#include "window/MapMarks.h"
#include "window/MapView.h"
#include "window/RunStats.h"
#include "window/Timeline.h"
#include "window/Toolkit.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

class TFmMain;
class KeyFilter;
class ChartWindow;
class LogTap;
class LogWindow;
class TimelineStrip;
class InfoStrip;

// The picture of ImScene; the status line goes on the form.
class SceneCanvas : public PictureCanvas {
 public:
  SceneCanvas(int32_t width, int32_t height, TFmMain& form) : PictureCanvas(width, height), form_(form) {}
  void ShowStatus(std::string_view text) override;

 private:
  TFmMain& form_;
};

struct FormSettings {
  std::optional<uint32_t> seed;  // from the clock when not given
  std::string logPath = "Srag.log";
  // --log none, and the log's form; as designed unless asked.
  bool noLog = false;
  LogTextForm logForm;
  // The designed Srag.log: CP1251, CR LF, a file, not compressed.
  bool DesignedLog() const;
  // A world that Старт continues instead of generating one.
  std::optional<SavedWorld> load;
  // Where Ctrl+S and Ctrl+D write.
  std::string saveDir = ".";
  // The clear view from the start.
  bool clearView = false;
};

// The pace of the ticks: ticks a second, 0 for as fast as possible.
inline constexpr int32_t kPaces[] = {1, 2, 5, 10, 20, 50, 100, 0};
inline constexpr int kPaceCount = 8;
inline constexpr int kDesignedPace = 3;  // 10 a second: the designed 100 ms
// How long the overlay shows a note.
inline constexpr int kNoteMs = 6000;

class TFmMain : public tk::Form {
 public:
  // Makes the controls and runs FormCreate.
  explicit TFmMain(FormSettings settings = {});
  ~TFmMain() override;

  void FormCreate();
  void Button1Click();
  void BtnPauseClick();
  void BtnExitClick();
  void Timer1Timer();
  // Closes the event log with everything it holds written; safe to repeat.
  void CloseLog();

  // The keys (Keys.cpp binds them), one action each.
  void PauseKey();
  void StepKey();
  void FasterKey();
  void SlowerKey();
  void RunToEndKey();
  void InfoKey();
  void HelpKey();
  void EscapeKey();
  void ViewKey();
  void ChartKey();
  void LogKey();
  void SavePictureKey();
  void SaveWorldKey();
  void NewRunKey();
  void EnterKey();
  void RecordKey();
  // Back and forth over the ticks reached (Rewind.cpp).
  void StepBackKey();
  void PageBackKey();
  void PageOnKey();
  void HomeKey();
  // Shows tick `target` (the first tick at least), paused: a tick reached is
  // rebuilt or replayed without writing the log, a later one is run to with
  // it; false when the run ends or fails sooner.
  bool GoToTick(uint64_t target);
  const Timeline& RunTimeline() const { return timeline_; }
  // The tick shown when it is before the furthest reached: the run was taken back.
  std::optional<uint64_t> TakenBack() const;
  // The log window's lines of the ticks up to the one shown while taken back.
  std::optional<uint64_t> LogLinesShown() const;
  // T: the timeline bar in the strip below the map, at the right of the information.
  void TimelineKey();
  bool TimelineShown() const { return timelineShown_; }
  TimelineStrip* TimelineBar() const { return timelineStrip_; }
  // Zoom and pan: around the map's middle from the keys, around the pointer from the wheel.
  void ZoomInKey();
  void ZoomOutKey();
  void FitKey();
  // A key pressed while running to the end stops it.
  void StopRace();

  // The controls, in the order they are made.
  tk::Image* ImScene;
  tk::Label* Label1;
  tk::Button* BtnExit;
  tk::Button* BtnPause;
  tk::Edit* Edit1;
  tk::Edit* Edit2;
  tk::Button* Button1;
  tk::Timer Timer1;

  const World& Sim() const { return *world_; }
  EventLog& Log() { return log_; }
  uint32_t Seed() const { return seed_; }
  const SceneCanvas* Picture() const { return picture_.get(); }
  // True while a tick or an error box is under way.
  bool Busy() const { return ticking_ || boxOpen_; }

  enum class Phase { Waiting, Running, Paused, Over };
  Phase State() const;
  int Pace() const { return pace_; }
  bool Racing() const { return racing_; }
  bool InfoShown() const { return info_; }
  bool HelpShown() const { return help_; }
  bool ClearView() const { return clearView_; }
  // The latest thing the overlay reports (a saved file, a refusal).
  const QString& Note() const { return note_; }
  // The overlay's lines as they were last shown.
  QStringList InfoLines() const;
  // The clear view's picture, once drawn, and its labels in the map's widget pixels.
  const QImage& ClearPicture() const { return clearPicture_; }
  const std::vector<ClearLabel>& ClearLabels() const { return clearLabels_; }
  // The zoom and place of the map, and where a city stands in ImScene's pixels.
  const MapView& View() const { return view_; }
  QRectF CellOnScreen(Cell cell) const;
  // The city under a point of ImScene, as the tooltip and a click find it.
  std::optional<Cell> CellUnder(QPoint at) const;
  // The lines of the strip below the map: the information, the recording, the latest note.
  QStringList StripLines() const;
  InfoStrip* Strip() const { return strip_; }
  // The state outlined by a click: its capital, or none.
  std::optional<std::pair<int32_t, int32_t>> Outlined() const { return outline_; }
  // The city under the mouse and the tooltip's lines, if any.
  QStringList TipLines() const;
  const RunHistory& History() const { return history_; }
  ChartWindow* Chart() const { return chart_; }
  LogWindow* LogView() const { return logWindow_; }
  // The form itself and the windows of its own.
  bool OwnsWindow(const QWidget* window) const;
  // Ticks run since the window was made, for measuring the pace.
  uint64_t TicksRun() const { return ticksRun_; }
  // The video R is writing, or "" when none; and what the overlay says of it.
  const std::string& RecordingPath() const { return videoPath_; }
  QString RecordingNote() const;

 private:
  void ShowError(const QString& text);
  bool ReadField(const tk::Edit& edit, const QString& fieldName, int32_t& value);
  // One tick; false when the run cannot go on at once (over, or a failed write).
  bool RunOneTick() { return RunSlice(std::nullopt); }
  // Ticks through the driver's loop: one, or with `sliceNs` as many as fit in
  // that time while the timer runs; false as RunOneTick.
  bool RunSlice(std::optional<qint64> sliceNs);
  // Whether the slice under way replays ticks the log holds already.
  bool replaying_ = false;
  // What follows each tick: the picture, the counts, the end; false as RunOneTick.
  bool AfterTick(TickResult result);
  // Waits for the log to hold every tick run; false (with the box shown) when it cannot.
  bool SettleLog();
  // One more Flush of the designed log, or a wait for the log in another form to be written.
  bool FlushLog();
  void ReportLogFailure();
  void ApplyPace();
  // Shows the picture, the status line and the overlay; at high paces only as
  // often as the display can, unless `now`.
  void ShowFrame(bool now);
  void Say(const QString& note);
  void PaintOverlay(QPainter& painter);
  // Gives the timeline bar, while shown, the right of the strip that PlaceStrip laid out.
  void PlaceTimeline();
  void HoverMap(std::optional<QPoint> at, Qt::MouseButtons buttons = {});
  void ClickMap(QPoint at);
  void PressMap(QPoint at, Qt::MouseButton button);
  void ReleaseMap(QPoint at, Qt::MouseButton button);
  void WheelMap(QPoint at, double notches);
  // Tells ImScene how to show the picture for the view and the zoom; the clear view is drawn anew.
  void ApplyView();
  void PlaceStrip();
  void PrepareLog();
  void WriteLogInBackground();
  void ShowStartControls(bool shown);
  void MakePicture();
  // The map of --load before Старт.
  void ShowSavedWorld();
  std::string FileStem() const;
  // R's video: the picture as shown, when it shows a tick not yet recorded.
  void RecordShownFrame();
  // Finishes the video, its last frame standing until now; safe to repeat.
  void StopRecording();

  FormSettings settings_;
  std::unique_ptr<World> world_;
  Rng rng_;
  uint32_t seed_ = 0;
  bool loaded_ = false;  // the run continues a saved world
  EventLog log_;
  // Threads that share the ticks of a large map and the drawing of every picture.
  std::unique_ptr<TickTeam> team_;
  // Threads of their own that draw one tick's picture while the next tick runs, where there are cores to spare.
  std::unique_ptr<Workers> drawTeam_;
  bool drawAlongside_ = false;
  std::unique_ptr<SceneCanvas> picture_;
  bool ticking_ = false;
  bool boxOpen_ = false;
  bool over_ = false;

  // Steering.
  std::unique_ptr<KeyFilter> keys_;
  int pace_ = kDesignedPace;
  bool racing_ = false;
  bool raceFromRunning_ = false;
  QElapsedTimer shownAt_;
  QTimer showLater_;
  TickRate rate_;
  uint64_t ticksRun_ = 0;
  RunHistory history_;
  Timeline timeline_;
  bool timelineShown_ = false;
  TimelineStrip* timelineStrip_ = nullptr;  // made on the first T, owned by the form
  uint64_t logWindowBase_ = 0;  // the event log's lines before the log window's first

  // What is drawn over the picture.
  bool info_ = true;
  bool help_ = false;
  QString note_;
  QElapsedTimer noteAt_;
  QString status_;  // the latest status line, shown with the frame
  bool clearView_ = false;
  QImage clearPicture_;
  uint64_t clearTick_ = UINT64_MAX;
  std::optional<std::pair<int32_t, int32_t>> outline_;
  std::optional<QPoint> mouse_;
  std::vector<ClearLabel> clearLabels_;
  MapView view_;
  // A press on the map: a click when released where it was, a drag that pans once it moves.
  std::optional<QPoint> pressAt_;
  QPoint dragFrom_;
  bool dragging_ = false;
  InfoStrip* strip_ = nullptr;
  ChartWindow* chart_ = nullptr;  // made on the first G, owned by the form
  LogWindow* logWindow_ = nullptr;  // made on the first L
  // The bytes the log's writer writes, for the log window while it is open.
  std::shared_ptr<LogTap> tap_;
  QElapsedTimer logTakenAt_;

  // R: the run as shown, frames at the moments they are shown.
  std::unique_ptr<VideoEncoder> video_;
  std::string videoPath_;
  QElapsedTimer videoClock_;
  uint64_t videoTick_ = UINT64_MAX;  // the tick of the last frame recorded
};

// Opens the main window and runs until it closes; returns the exit status.
// `options` are the command line's, already checked: the seed, the view, the log; `load` is the
// --load world, read and checked by the command line.
int RunWindow(int argc, char** argv, const Options& options, std::optional<SavedWorld> load = {});

}  // namespace virmal
