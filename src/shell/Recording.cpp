#include "shell/Recording.h"

#include <algorithm>
#include <cstdint>

#include "driver/RunTick.h"

namespace virmal {

bool VideoFrameFits(int32_t width, int32_t height) {
  // As libavutil's av_image_check_size2 computes it, which every encoder's start calls.
  const int64_t stride = 8 * (static_cast<int64_t>(width) + 128), rows = static_cast<int64_t>(height) + 128;
  return width > 0 && height > 0 && stride * rows < INT32_MAX;
}

bool RunRecording::Start(int32_t runThreads, std::string& error) {
  if (!options_.file) return true;
  if (!picture_) {
    error = *options_.file + ": a video needs the picture";
    return false;
  }
  VideoRequest request;
  request.path = *options_.file;
  request.width = options_.width;
  request.height = options_.height;
  request.fps = options_.fps;
  // The run's threads and the log's come first; more than eight gain the encoder little.
  request.threads = std::clamp(SpareCores(runThreads + 1), 1, 8);
  active_ = picture_->StartVideo(request, error);
  return active_;
}

bool RunRecording::Frame(uint64_t ticksRun, std::string& error) {
  if (!picture_->AddVideoFrame(error)) {
    failed_ = true;
    return false;
  }
  ++frames_;
  lastFrameTick_ = ticksRun;
  return true;
}

bool RunRecording::AfterTick(uint64_t ticksRun, std::string& error) {
  if (!active_ || ticksRun % options_.every != 0) return true;
  return Frame(ticksRun, error);
}

bool RunRecording::Finish(uint64_t ticksRun, std::string& error) {
  if (!active_) return true;
  active_ = false;
  std::string finishError;
  // After a failed frame, which the run has reported, no other is tried.
  const bool last = failed_ || ticksRun == lastFrameTick_ || Frame(ticksRun, error);
  // The file is finished even when the last frame failed, so that what was recorded plays.
  const bool finished = picture_->FinishVideo(finishError);
  if (last && !finished) error = finishError;
  return last && finished;
}

}  // namespace virmal
