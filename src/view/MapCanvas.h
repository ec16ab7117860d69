#pragma once
// What the drawing and leader passes need from a picture. The core calls it
// in the order the map is drawn; a window or a PNG renderer implements it,
// and a headless run passes none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/StateName.h"

namespace virmal {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

class MapCanvas {
 public:
  virtual ~MapCanvas() = default;
  // The cell covering x1 <= x < x2, y1 <= y < y2: outline and fill in `color`;
  // hatched leaves the pixels between the hatch lines as they were.
  virtual void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) = 0;
  // A capital's name, top left corner at (x, y), clear background, not clipped.
  virtual void DrawName(int32_t x, int32_t y, const StateName& name) = 0;
  // The status line at the bottom left of the window, CP1251 bytes.
  virtual void ShowStatus(std::string_view text) = 0;

  // Views of what the picture keeps from one tick to the next, for a
  // checkpoint, valid until it is drawn on again: a hatched cell and a name
  // leave earlier pixels showing, so a tick rebuilt from a checkpoint draws
  // the same picture only on the same pixels. None for a canvas that keeps
  // nothing. Views, not a copy: a picture is millions of bytes.
  virtual void MemoryParts(std::vector<std::string_view>& parts) { (void)parts; }
  // Puts back the bytes of those parts, one after another.
  virtual void RestoreMemory(std::string_view memory) { (void)memory; }
};

}  // namespace virmal
