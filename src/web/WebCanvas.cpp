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

void WebCanvas::SetGlyphs(const uint8_t* masks, int32_t side, const int32_t* advances) {
  glyphSide_ = std::max(side, 0);
  glyphs_.assign(masks, masks + static_cast<std::size_t>(256) * glyphSide_ * glyphSide_);
  advances_.assign(advances, advances + 256);
  // Only the covered part of each mask is walked: most of its square is empty.
  boxes_.assign(256, Box{glyphSide_, glyphSide_, 0, 0});
  for (int32_t g = 0; g < 256; ++g) {
    Box& box = boxes_[static_cast<std::size_t>(g)];
    for (int32_t y = 0; y < glyphSide_; ++y) {
      for (int32_t x = 0; x < glyphSide_; ++x) {
        if (glyphs_[(static_cast<std::size_t>(g) * glyphSide_ + y) * glyphSide_ + x] == 0) continue;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
      }
    }
  }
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

void WebCanvas::Remember(const World& world) {
  std::size_t k = 0;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c, ++k) {
      const Gostvo& city = world.Gos[r][c];
      if (city.IsCapital) continue;
      if (k >= under_.size()) under_.resize(k + 1, kWhite);
      under_[k] = uint32_t{static_cast<uint8_t>(city.ColorR)} | (uint32_t{static_cast<uint8_t>(city.ColorG)} << 8) |
                  (uint32_t{static_cast<uint8_t>(city.ColorB)} << 16) | 0xFF000000u;
    }
  }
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
  // White first, right of and below the cells too: the names reach past the map, and only this frame's are shown.
  std::fill(reinterpret_cast<uint32_t*>(pixels_.data()), reinterpret_cast<uint32_t*>(pixels_.data()) + pixels_.size() / 4,
            kWhite);
  for (std::size_t k = 0; k < shown_.cells.size(); ++k) Fill(shown_.cells[k], k < under_.size() ? under_[k] : kWhite);
  if (glyphSide_ > 0) {
    for (const NameMark& name : shown_.names) Blend(name);
  }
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

// A name in black over what the pixels hold, its glyphs side by side at their
// advances, each on a whole pixel; not clipped to its cell, as a window draws it.
void WebCanvas::Blend(const NameMark& name) {
  const int32_t side = glyphSide_;
  int64_t pen = int64_t{name.x} * 64;
  auto* pixels = reinterpret_cast<uint32_t*>(pixels_.data());
  for (uint8_t k = 0; k < name.size && k < sizeof name.bytes; ++k) {
    const auto byte = static_cast<uint8_t>(name.bytes[k]);
    const int32_t left = static_cast<int32_t>((pen + 32) >> 6) - 1;
    pen += advances_[byte];
    const uint8_t* mask = glyphs_.data() + static_cast<std::size_t>(byte) * side * side;
    const Box& box = boxes_[byte];
    for (int32_t gy = box.top; gy < box.bottom; ++gy) {
      const int32_t y = name.y + gy;
      if (y < 0 || y >= height_) continue;
      uint32_t* line = pixels + static_cast<std::size_t>(y) * width_;
      for (int32_t gx = box.left; gx < box.right; ++gx) {
        const uint32_t a = mask[gy * side + gx];
        const int32_t x = left + gx;
        if (a == 0 || x < 0 || x >= width_) continue;
        const uint32_t p = line[x], keep = 255 - a;
        const uint32_t r = ((p & 0xFF) * keep + 127) / 255, g = (((p >> 8) & 0xFF) * keep + 127) / 255,
                       b = (((p >> 16) & 0xFF) * keep + 127) / 255;
        line[x] = r | (g << 8) | (b << 16) | 0xFF000000u;
      }
    }
  }
}

}  // namespace virmal
