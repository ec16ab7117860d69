// The module's entry for the sweep's chart.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QGuiApplication>

#include "render/SweepChart.h"
#include "shell/SweepChartModule.h"
#include "window/ModuleEntry.h"
#include "window/QtThreadsLeave.h"

namespace {

using virmal::TellError;
using virmal::QuietQtMessages;

// A GUI application for the drawing when there is none yet, which ends with
// every thread the drawing started.
class DrawingApplication {
 public:
  DrawingApplication() {
    if (QGuiApplication::instance()) return;  // someone else's: its pool stays theirs
    threads_.emplace();
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "virmal";
  static inline char* argv_[] = {name_, nullptr};
  std::optional<virmal::QtThreadsLeave> threads_;  // before the application: it ends after it
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirmalDrawSweepChart(const char* runsCsv, const char* seriesCsv,
                                                                            const char* png, char* error,
                                                                            std::size_t errorSize) {
  try {
    // Fonts need a GUI application, but never a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQtMessages);
    const DrawingApplication app;
    std::string why;
    if (!virmal::SaveSweepChart(runsCsv, seriesCsv, png, why)) {
      TellError(why, error, errorSize);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    TellError(e.what(), error, errorSize);
    return 1;
  }
}
