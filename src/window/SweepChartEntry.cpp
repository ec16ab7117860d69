// The module's entry for the sweep's chart.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QThreadPool>

#include "render/SweepChart.h"
#include "shell/ProcessThreads.h"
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

// A GUI application for the drawing, when there is none yet, and its end
// with every thread the drawing started gone. Qt fills a large polygon on
// its global pool, whose threads are detached: QThread::wait returns before
// such a thread has left, and one still leaving as the process exits makes
// LeakSanitizer's tracer read that thread's freed TLS and crash (seen at the
// end of `virmal sweep merge` on a loaded machine). So the pool is emptied,
// and the call returns once the kernel counts no more threads than before.
class DrawingApplication {
 public:
  DrawingApplication() {
    if (QGuiApplication::instance()) return;  // someone else's: its pool stays theirs
    threadsBefore_ = virmal::ThreadsOfThisProcess();
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  ~DrawingApplication() {
    if (!app_) return;
    QThreadPool::globalInstance()->waitForDone();
    app_.reset();
    // Far longer than a finished thread takes to leave, even on a loaded machine.
    virmal::AwaitThreadsAtMost(threadsBefore_, std::chrono::seconds(30));
  }
  DrawingApplication(const DrawingApplication&) = delete;
  DrawingApplication& operator=(const DrawingApplication&) = delete;

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "virmal";
  static inline char* argv_[] = {name_, nullptr};
  int threadsBefore_ = 0;
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirmalDrawSweepChart(const char* runsCsv, const char* seriesCsv,
                                                                            const char* png, char* error,
                                                                            std::size_t errorSize) {
  try {
    // Fonts need a GUI application, but never a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
    const DrawingApplication app;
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
