/*
 * Tries the table's extensions in order against the path's ending.
 */
#include "view/VideoFormats.h"

namespace virmal {

const VideoFormat* VideoFormatOf(std::string_view path) {
  for (const VideoFormat& format : kVideoFormats) {
    const std::string_view ext = format.extension;
    // Turns down a bare .mp4 and keeps the subtraction below from wrapping.
    if (path.size() <= ext.size()) continue;
    const std::string_view tail = path.substr(path.size() - ext.size());
    bool same = true;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      // Only the path is lowered, so the table's extensions must be lower case.
      const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
      same = same && c == ext[i];
    }
    if (same) return &format;
  }
  return nullptr;
}

}  // namespace virmal
