#include "shell/Recording.h"

#include <algorithm>

#include "driver/RunTick.h"

namespace virmal {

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
