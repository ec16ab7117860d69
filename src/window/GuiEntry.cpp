#include "shell/GuiModule.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include <QGuiApplication>

#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "window/ClearPicture.h"
#include "window/Main.h"
#include "window/QtThreadsLeave.h"

namespace {

// A headless run has no session to keep runtime files in; Qt's remark about that is noise here.
void HeadlessMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << "\n";
}

int RunHeadlessPicture(char* program, const virmal::Options& options) {
  virmal::InstallStopHandlers();
  // The picture needs fonts, hence a GUI application, but never a display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(HeadlessMessages);
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  const virmal::QtThreadsLeave threads;  // before the application: it ends after it
  QGuiApplication app(qtArgc, qtArgv);
  if (options.clearView) {
    virmal::ClearPngPicture picture(options.pictureWidth, options.pictureHeight);
    return virmal::RunHeadless(options, &picture, std::cout, std::cerr);
  }
  virmal::PngPicture picture(options.pictureWidth, options.pictureHeight);
  return virmal::RunHeadless(options, &picture, std::cout, std::cerr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirmalGuiMain(int argc, char** argv,
                                                                     const virmal::Options* options,
                                                                     const virmal::SavedWorld* load) {
  try {
    if (!options->headless) {
      std::optional<virmal::SavedWorld> saved;
      if (load) saved = *load;
      return virmal::RunWindow(argc, argv, *options, std::move(saved));
    }
    return RunHeadlessPicture(argc > 0 ? argv[0] : const_cast<char*>("virmal"), *options);
  } catch (const std::exception& e) {
    std::cerr << "virmal: " << e.what() << "\n";
    return 1;
  }
}
