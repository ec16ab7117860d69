#pragma once
// A video written frame by frame as the pictures come, so that a long run
// never holds more than the codec's own few frames: `.mp4` is H.264, `.webm`
// is VP9, through FFmpeg's libraries.
#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

namespace virmal {

struct VideoSettings {
  int32_t width = 0, height = 0;  // rounded down to even, at least 2
  double fps = 10;                // frames a second of the video
  int32_t threads = 1;            // the encoder's own threads
  // Frames come with their moments (AddFrameAt), as a window shows them:
  // the video then plays at the pace they were shown, pauses included.
  bool timed = false;
};

class VideoEncoder {
 public:
  VideoEncoder();
  ~VideoEncoder();  // closes an open video, ignoring failures: call Close to see them
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // True when the path ends in an extension the encoder writes (.mp4, .webm, any case).
  static bool KnowsExtension(const std::string& path);

  // Creates the file; false with a message naming it and the reason.
  bool Open(const std::string& path, const VideoSettings& settings, std::string& error);
  // Scales the picture to the video's size and encodes it as the next frame.
  bool AddFrame(const QImage& picture, std::string& error);
  // A timed video's next frame, `ms` milliseconds after its start; a moment
  // not after the last frame's moves to the next millisecond.
  bool AddFrameAt(const QImage& picture, int64_t ms, std::string& error);
  // Encodes what the codec still holds and finishes the file.
  bool Close(std::string& error);

  bool IsOpen() const;
  int32_t Width() const;
  int32_t Height() const;
  int64_t FramesAdded() const;
  const std::string& Path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace virmal
