#pragma once
// The videos a run can write, told by the file's extension: the command line
// checks a name with it before any file is touched, the renderer's encoder
// picks its codec with it.
#include <string_view>

namespace virmal {

struct VideoFormat {
  const char* extension;  // ".mp4"
  const char* codec;      // as messages name it: "H.264"
};

inline constexpr VideoFormat kVideoFormats[] = {{".mp4", "H.264"}, {".webm", "VP9"}};

// The format whose extension ends `path`, in any case, after at least one
// character of name; none for any other path.
const VideoFormat* VideoFormatOf(std::string_view path);

}  // namespace virmal
