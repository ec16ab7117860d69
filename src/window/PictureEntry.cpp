// The module's entry for the picture of a world another front end holds.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "render/PictureCanvas.h"
#include "shell/PictureModule.h"
#include "view/View.h"
#include "world/Tally.h"
#include "window/MapMarks.h"
#include "window/ModuleEntry.h"

namespace {

using virmal::TellError;
using virmal::QuietQtMessages;

}  // namespace

extern "C" __attribute__((visibility("default"))) int VirmalDrawPicture(const virmal::World* world, int32_t width,
                                                                         int32_t height, int view, uint8_t* rgb,
                                                                         char* error, std::size_t errorSize) {
  try {
    // Fonts need a GUI application, but never a display.
    if (!QGuiApplication::instance()) {
      if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      qInstallMessageHandler(QuietQtMessages);
      static int argc = 1;
      static char name[] = "virmal";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);  // kept until exit: Qt's threads and fonts stay with it
    }
    // The passes draw on a copy: the drawing pass also clears negative
    // garrisons and picks the leader, which the world must not see.
    auto copy = std::make_unique<virmal::World>(*world);
    copy->CellW = width / copy->M;
    copy->CellH = height / copy->N;
    if (view == 1) {
      QImage image;
      virmal::RenderClearView(*copy, width, height, image);
      const QImage rgbImage = image.convertToFormat(QImage::Format_RGB888);
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(rgb + static_cast<std::size_t>(y) * width * 3, rgbImage.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
      return 0;
    }
    virmal::PictureCanvas canvas(width, height);
    const virmal::Tally tally = virmal::TallyWorld(*copy);
    virmal::EventLog log;  // no output: the leader's line goes nowhere
    virmal::DrawMap(*copy, &canvas);
    virmal::ShowLeader(*copy, tally, log, &canvas);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = canvas.Pixel(x, y);
        uint8_t* out = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
      }
    }
    return 0;
  } catch (const std::exception& e) {
    TellError(e.what(), error, errorSize);
    return 1;
  }
}
