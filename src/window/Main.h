#pragma once
// The main window FmMain and its handlers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "render/PictureCanvas.h"
#include "log/EventLog.h"
#include "window/Toolkit.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

class TFmMain;

// The picture of ImScene; the status line goes on the form, and the end of the
// run hides the pause button.
class SceneCanvas : public PictureCanvas {
 public:
  SceneCanvas(int32_t width, int32_t height, TFmMain& form) : PictureCanvas(width, height), form_(form) {}
  void ShowStatus(std::string_view text) override;
  void HidePause() override;

 private:
  TFmMain& form_;
};

struct FormSettings {
  std::optional<uint32_t> seed;  // from the clock when not given
  std::string logPath = "Srag.log";
};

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

 private:
  void ShowError(const QString& text);
  bool ReadField(const tk::Edit& edit, const char* fieldName, int32_t& value);

  FormSettings settings_;
  std::unique_ptr<World> world_;
  Rng rng_;
  uint32_t seed_ = 0;
  EventLog log_;
  std::unique_ptr<SceneCanvas> picture_;
  bool ticking_ = false;
  bool boxOpen_ = false;
};

// Opens the main window and runs until it closes; returns the exit status.
int RunWindow(int argc, char** argv, std::optional<uint32_t> seed);

}  // namespace virmal
