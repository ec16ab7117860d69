// Ctrl+S and Ctrl+D: the picture and the world as they are, under the seed and the tick.
#include <QBuffer>
#include <QImageWriter>

#include "window/Main.h"
#include "window/SaveBeside.h"
#include "world/Dump.h"

namespace virmal {
namespace {

bool PngBytes(const QImage& image, QByteArray& bytes, std::string& error) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (writer.write(image)) return true;
  error = writer.errorString().toStdString();
  return false;
}

}  // namespace

void TFmMain::SavePictureKey() {
  if (State() == Phase::Waiting) {
    Say(QStringLiteral(u"Нечего сохранять: прогон ещё не начат"));
    return;
  }
  picture_->FinishRender();
  // The designed picture, as --png writes it; in the clear view that picture too, beside it.
  QStringList saved;
  for (const bool clear : {false, true}) {
    if (clear && (!clearView_ || clearPicture_.isNull())) continue;
    QByteArray bytes;
    std::string written, error;
    if (!PngBytes(clear ? clearPicture_ : picture_->Image(), bytes, error) ||
        !WriteNewFile(settings_.saveDir, FileStem() + (clear ? "-clear" : ""), ".png",
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), written, error)) {
      ShowError(QStringLiteral(u"Не удалось сохранить картинку: %1").arg(QString::fromStdString(error)));
      return;
    }
    saved << QString::fromStdString(written);
  }
  Say(QStringLiteral(u"Сохранено: ") + saved.join(QStringLiteral(", ")));
}

void TFmMain::SaveWorldKey() {
  if (State() == Phase::Waiting) {
    Say(QStringLiteral(u"Нечего сохранять: прогон ещё не начат"));
    return;
  }
  // Between ticks the world and the generator's state are whole: the dump continues the run exactly,
  // and the log holds the same ticks.
  SettleLog();
  const std::string text = FormatDump(*world_, rng_.State());
  std::string written, error;
  if (!WriteNewFile(settings_.saveDir, FileStem(), ".dump", text, written, error)) {
    ShowError(QStringLiteral(u"Не удалось сохранить мир: %1").arg(QString::fromStdString(error)));
    return;
  }
  Say(QStringLiteral(u"Сохранено: %1 (virmal --load продолжит его)").arg(QString::fromStdString(written)));
}

}  // namespace virmal
