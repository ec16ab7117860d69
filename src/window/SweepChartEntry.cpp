// The module's entry for the sweep's chart.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <QGuiApplication>

#include "render/SweepChart.h"
#include "shell/SweepChartModule.h"

namespace {

void Tell(const std::string& text, char* error, std::size_t size) {
  if (size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

// Qt's remarks about a session without runtime files are noise here.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirmalDrawSweepChart(const char* runsCsv, const char* seriesCsv,
                                                                            const char* png, char* error,
                                                                            std::size_t errorSize) {
  try {
    // Fonts need a GUI application, but never a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
    static int argc = 1;
    static char name[] = "virmal";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    std::string why;
    if (!virmal::SaveSweepChart(runsCsv, seriesCsv, png, why)) {
      Tell(why, error, errorSize);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    Tell(e.what(), error, errorSize);
    return 1;
  }
}
