// The window tests need a GUI application; without a display they run on Qt's
// offscreen platform, which test discovery at build time relies on.
#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

QtMessageHandler gPrevious = nullptr;

// The offscreen platform has no window manager to pass size hints to, nor one
// that raises windows; it says so for every dialog and every raise.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints")) || message.contains(QLatin1String("raise()"))) return;
  if (gPrevious) {
    gPrevious(type, context, message);
  } else {
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  gPrevious = qInstallMessageHandler(QuietHandler);
  return RUN_ALL_TESTS();
}
