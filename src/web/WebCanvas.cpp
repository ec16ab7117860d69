#include "web/WebCanvas.h"

#include <algorithm>
#include <cstring>

namespace virmal {

void WebCanvas::Resize(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0xFF);  // white, opaque
  drawing_.Clear();
  last_.Clear();
  shown_.Clear();
  under_.clear();
  fresh_ = still_ = false;
  pauseHidden_ = false;
}

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
}  // namespace

// None before a first tick has drawn: all white, as a new picture.
void WebCanvas::MemoryParts(std::vector<std::string_view>& parts) {
  if (!under_.empty()) parts.emplace_back(reinterpret_cast<const char*>(under_.data()), under_.size() * sizeof(uint32_t));
}

void WebCanvas::RestoreMemory(std::string_view memory) {
  under_.resize(memory.size() / sizeof(uint32_t));
  if (!under_.empty()) std::memcpy(under_.data(), memory.data(), under_.size() * sizeof(uint32_t));
  drawing_.Clear();
  still_ = false;
}

void WebCanvas::DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) {
  // Little-endian memory: R, G, B, A as ImageData holds them.
  const uint32_t rgba = uint32_t{color.r} | (uint32_t{color.g} << 8) | (uint32_t{color.b} << 16) | 0xFF000000u;
  if (!hatched && !still_) {
    const std::size_t k = drawing_.cells.size();
    if (k >= under_.size()) under_.resize(k + 1, kWhite);
    under_[k] = rgba;
  }
  drawing_.cells.push_back({x1, y1, x2, y2, rgba, hatched});
}

void WebCanvas::DrawName(int32_t x, int32_t y, const StateName& name) {
  NameMark mark{x, y, name.size, {}, {}};
  std::memcpy(mark.bytes, name.bytes, sizeof mark.bytes);
  drawing_.names.push_back(mark);
}

void WebCanvas::EndFrame() {
  std::swap(last_, drawing_);
  drawing_.Clear();
  fresh_ = true;
  still_ = false;
}

bool WebCanvas::Render() {
  if (!fresh_) return false;
  fresh_ = false;
  std::swap(shown_, last_);
  last_.Clear();
  for (std::size_t k = 0; k < shown_.cells.size(); ++k) Fill(shown_.cells[k], k < under_.size() ? under_[k] : kWhite);
  return true;
}

// The same pixels as the PNG renderer's cell: a one-pixel ring and, for a
// capital, a forward diagonal through every pixel whose x - y is a multiple of
// 8, fixed to the picture so that neighbouring capitals' hatches line up, and
// `under` between the lines.
void WebCanvas::Fill(const Cell& cell, uint32_t under) {
  const auto [x1, y1, x2, y2, rgba, hatched] = cell;
  const int32_t left = std::max(x1, 0), right = std::min(x2, width_);
  const int32_t top = std::max(y1, 0), bottom = std::min(y2, height_);
  if (left >= right || top >= bottom) return;
  auto* pixels = reinterpret_cast<uint32_t*>(pixels_.data());
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* line = pixels + static_cast<std::size_t>(y) * width_;
    if (!hatched || y == y1 || y == y2 - 1) {
      std::fill(line + left, line + right, rgba);
      continue;
    }
    std::fill(line + left, line + right, under);
    if (x1 >= 0) line[x1] = rgba;
    if (x2 - 1 < width_) line[x2 - 1] = rgba;
    const int32_t from = std::max(x1 + 1, 0), to = std::min(x2 - 1, width_);
    for (int32_t x = from + ((y - from) & 7); x < to; x += 8) line[x] = rgba;
  }
}

}  // namespace virmal
