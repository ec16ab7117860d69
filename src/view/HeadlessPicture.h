#pragma once
// What a headless run draws on for --png and --record; the renderer, which
// lives outside the core, makes it.
#include <cstdint>
#include <string>

#include "view/MapCanvas.h"
#include "world/World.h"

namespace virmal {

// The picture a headless run draws and its dump's cell sizes come from, when
// none is asked for: the window's on a 1920 x 1080 display. A sweep's runs
// use it too, so that their dumps are those of headless runs.
inline constexpr int32_t kDefaultPictureWidth = 1920;
inline constexpr int32_t kDefaultPictureHeight = 1012;

// The video of a run: the file (its extension picks the codec), the frames'
// size (0 x 0: the picture's) and rate, and the threads the encoder may use.
struct VideoRequest {
  std::string path;
  int32_t width = 0, height = 0;
  double fps = 10;
  int32_t threads = 1;
};

class HeadlessPicture {
 public:
  virtual ~HeadlessPicture() = default;
  virtual MapCanvas& Canvas() = 0;
  // The world the run ticks, for a picture drawn from it rather than from the
  // canvas (the clear view); it outlives the picture's use of it.
  virtual void Watch(const World&) {}
  virtual bool SavePng(const std::string& path, std::string& error) = 0;
  // Creates the video file; every failure names the file and the reason.
  virtual bool StartVideo(const VideoRequest& request, std::string& error) = 0;
  // The picture as it is now becomes the video's next frame.
  virtual bool AddVideoFrame(std::string& error) = 0;
  // Finishes the file; true when no video was started.
  virtual bool FinishVideo(std::string& error) = 0;
};

}  // namespace virmal
