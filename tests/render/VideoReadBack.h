#pragma once
// Reads a video back with FFmpeg's own decoders: the frame count, the size,
// the codec and chosen frames as RGB pictures.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QImage>

namespace virmal::videotest {

struct DecodedVideo {
  std::string codec;  // FFmpeg's short name: h264, vp9
  int32_t width = 0, height = 0;
  double fps = 0;
  int64_t frames = 0;
  std::map<int64_t, QImage> kept;  // frame number -> picture
  std::vector<double> seconds;     // each frame's moment, in the order decoded
};

bool ReadVideo(const std::string& path, const std::set<int64_t>& keep, DecodedVideo& video, std::string& error);

// The largest difference of one channel between two RGB colours.
int ChannelDistance(uint32_t a, uint32_t b);

}  // namespace virmal::videotest
