// The picture's memory for a checkpoint: its pixels, which hatched cells and
// names leave showing through from earlier ticks, and the status line.
#include <cstring>
#include <stdexcept>

#include "render/PictureCanvas.h"

namespace virmal {

void PictureCanvas::MemoryParts(std::vector<std::string_view>& parts) {
  FinishRender();
  parts.emplace_back(reinterpret_cast<const char*>(pixels_.data()), pixels_.size() * sizeof(uint32_t));
  parts.emplace_back(status_);
}

void PictureCanvas::RestoreMemory(std::string_view memory) {
  FinishRender();
  const std::size_t pixelBytes = pixels_.size() * sizeof(uint32_t);
  // A picture of another size cannot take it: the window made a new picture since.
  if (memory.size() < pixelBytes) throw std::invalid_argument("a checkpoint's picture is not this picture's size");
  std::memcpy(pixels_.data(), memory.data(), pixelBytes);
  status_.assign(memory.substr(pixelBytes));
  recording_.Clear();
  // Every cell of the next frame is drawn: the frame before is not the one restored.
  previous_.clear();
}

}  // namespace virmal
