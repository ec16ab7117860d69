// The program: the window, or a headless run with --headless.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "shell/Options.h"
#include "window/Main.h"

namespace {

// A headless run has no session to keep runtime files in; Qt's remark about that is noise here.
void HeadlessMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    virmal::Options options;
    std::string error;
    if (!virmal::ParseOptions(args, options, error)) {
      // One line that names the problem; --help shows the usage.
      std::cerr << "virmal: " << error << " (see virmal --help)\n";
      return 2;
    }
    if (options.help) {
      std::cout << virmal::UsageText();
      return 0;
    }
    if (!options.headless) return virmal::RunWindow(argc, argv, options.seed);
    virmal::InstallStopHandlers();
    if (!options.png) return virmal::RunHeadless(options, nullptr, std::cout, std::cerr);
    // The picture needs fonts, hence a GUI application, but never a display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(HeadlessMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    virmal::PngPicture picture(options.pictureWidth, options.pictureHeight);
    return virmal::RunHeadless(options, &picture, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "virmal: " << e.what() << "\n";
    return 1;
  }
}
