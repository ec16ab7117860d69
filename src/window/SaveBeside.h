#pragma once
// Files the window saves on a key: never over an existing file, never half
// written.
#include <string>
#include <string_view>

namespace virmal {

// Writes `bytes` to `dir`/`stem``ext`, or, when that file exists, to
// `stem`-2`ext`, `stem`-3`ext` and so on: through a temporary file that takes
// its name only once complete. `written` is the name taken; false with
// `error` saying why when nothing was written.
bool WriteNewFile(const std::string& dir, const std::string& stem, const std::string& ext, std::string_view bytes,
                  std::string& written, std::string& error);

}  // namespace virmal
