#pragma once
// What the drawing and leader passes need from a picture. The core calls it
// in the order the map is drawn; a window or a PNG renderer implements it,
// and a headless run passes none.
#include <cstdint>
#include <string>
#include <string_view>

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
  // The run is over: the pause button goes.
  virtual void HidePause() {}

  // What the picture keeps from one tick to the next, for a checkpoint: a
  // hatched cell and a name leave earlier pixels showing, so a tick rebuilt
  // from a checkpoint draws the same picture only on the same pixels. Empty
  // for a canvas that keeps nothing.
  virtual std::string SaveMemory() { return {}; }
  // Puts back what SaveMemory gave; the next tick draws as it would have then.
  virtual void RestoreMemory(std::string_view memory) { (void)memory; }
};

}  // namespace virmal
