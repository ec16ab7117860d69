// The video of a headless run: the same picture as --png, a frame whenever
// the run asks for one.
#include "render/PictureCanvas.h"

namespace virmal {

PngPicture::PngPicture(int32_t width, int32_t height) : canvas_(width, height) {}

PngPicture::~PngPicture() = default;

bool PngPicture::StartVideo(const VideoRequest& request, std::string& error) {
  video_ = std::make_unique<VideoEncoder>();
  VideoSettings settings;
  settings.width = request.width > 0 ? request.width : canvas_.Width();
  settings.height = request.height > 0 ? request.height : canvas_.Height();
  settings.fps = request.fps;
  settings.threads = request.threads;
  if (video_->Open(request.path, settings, error)) return true;
  video_.reset();
  return false;
}

bool PngPicture::AddVideoFrame(std::string& error) {
  if (!video_) {
    error = "no video was started";
    return false;
  }
  return video_->AddFrame(canvas_.Image(), error);
}

bool PngPicture::FinishVideo(std::string& error) {
  if (!video_) return true;
  const bool ok = video_->Close(error);
  video_.reset();
  return ok;
}

}  // namespace virmal
