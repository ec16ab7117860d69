/*
 * Draws the world in the clear view at the size of the designed picture, and hands that image to a
 * PNG file or to a video. Both ways go through Draw, which paints again from the watched world, so
 * each shows the world as it stands at that moment. A video runs from StartVideo through
 * AddVideoFrame to FinishVideo, and video_ is set only in between.
 */
#include "window/ClearPicture.h"

#include <QBuffer>
#include <QImageWriter>

#include "base/ReplaceFile.h"
#include "window/MapMarks.h"

namespace virmal {

ClearPngPicture::ClearPngPicture(int32_t width, int32_t height) : designed_(width, height) {}

ClearPngPicture::~ClearPngPicture() = default;

// The world is held by pointer and must outlive the calls. Before one is watched, a white image is
// made once and reused.
const QImage& ClearPngPicture::Draw() {
  const int32_t w = designed_.Picture().Width(), h = designed_.Picture().Height();
  if (world_) {
    RenderClearView(*world_, w, h, clear_);
  } else if (clear_.isNull()) {
    clear_ = QImage(w, h, QImage::Format_RGB32);
    clear_.fill(Qt::white);
  }
  return clear_;
}

bool ClearPngPicture::SavePng(const std::string& path, std::string& error) {
  // Encoded first, then replaced whole, as the designed picture is.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(Draw())) {
    error = path + ": " + writer.errorString().toStdString();
    return false;
  }
  return base::ReplaceFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

// A width or height of 0 or less takes the picture's own.
bool ClearPngPicture::StartVideo(const VideoRequest& request, std::string& error) {
  video_ = std::make_unique<VideoEncoder>();
  VideoSettings settings;
  settings.width = request.width > 0 ? request.width : designed_.Picture().Width();
  settings.height = request.height > 0 ? request.height : designed_.Picture().Height();
  settings.fps = request.fps;
  settings.threads = request.threads;
  if (video_->Open(request.path, settings, error)) return true;
  // With the encoder dropped, a later AddVideoFrame reports an error and FinishVideo has nothing
  // to close.
  video_.reset();
  return false;
}

bool ClearPngPicture::AddVideoFrame(std::string& error) {
  if (!video_) {
    error = "no video was started";
    return false;
  }
  return video_->AddFrame(Draw(), error);
}

// Without a video this succeeds. The encoder goes even when closing fails, so a second call does
// nothing.
bool ClearPngPicture::FinishVideo(std::string& error) {
  if (!video_) return true;
  const bool ok = video_->Close(error);
  video_.reset();
  return ok;
}

}  // namespace virmal
