// The window tests need a GUI application; without a display they run on Qt's
// offscreen platform, which test discovery at build time relies on.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The offscreen platform has no window manager to pass size hints to; it says so for every dialog.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(QuietHandler);
  standard(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  qInstallMessageHandler(QuietHandler);
  return RUN_ALL_TESTS();
}
