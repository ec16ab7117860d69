#pragma once
// The video of a headless run (--record): a frame after every k-th tick run,
// and one after the last tick, so that the video always ends on the final map.
#include <cstdint>
#include <optional>
#include <string>

#include "view/HeadlessPicture.h"

namespace virmal {

struct RecordOptions {
  std::optional<std::string> file;  // .mp4 or .webm
  uint64_t every = 1;               // a frame every k-th tick
  int32_t width = 0, height = 0;    // 0 x 0: the picture's size, rounded to even
  double fps = 10;                  // the window's designed pace
};

// Whether FFmpeg takes a frame of w x h, whatever the codec: it refuses one
// whose size with a margin of 128, 8 x (w + 128) x (h + 128), reaches 2^31
// (16384 x 16128 fits, 16384 x 16130 does not).
bool VideoFrameFits(int32_t width, int32_t height);

class RunRecording {
 public:
  // `picture` may be null only when no file is asked for.
  RunRecording(const RecordOptions& options, HeadlessPicture* picture) : options_(options), picture_(picture) {}

  // Creates the video; `runThreads` are the run's own, the encoder gets the
  // cores left (at least one). Does nothing without --record.
  bool Start(int32_t runThreads, std::string& error);
  bool AfterTick(uint64_t ticksRun, std::string& error);
  // Adds the last tick when it is not in yet and finishes the file. After a
  // frame has failed it only finishes the file, so that what was recorded plays.
  bool Finish(uint64_t ticksRun, std::string& error);

  bool Active() const { return active_; }
  uint64_t Frames() const { return frames_; }

 private:
  bool Frame(uint64_t ticksRun, std::string& error);

  const RecordOptions& options_;
  HeadlessPicture* picture_;
  bool active_ = false;
  bool failed_ = false;
  uint64_t frames_ = 0;
  uint64_t lastFrameTick_ = 0;
};

}  // namespace virmal
