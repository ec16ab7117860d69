#pragma once
// The map as the page shows it: each tick's cells, names and status line are
// kept as drawn, and only the frame the page asks for becomes pixels, in the
// byte order of the browser's ImageData; the names and the status line stay
// text, which the page draws with a font it has. A run to a far tick thus costs
// one picture, not one a tick. The pixels stay from frame to frame, as a
// window's do, so that a hatched capital shows what was under it.
#include <cstdint>
#include <string>
#include <vector>

#include "view/MapCanvas.h"

namespace virmal {

class WebCanvas final : public MapCanvas {
 public:
  // A name as the page reads it from memory: 16 bytes, its bytes CP1251.
  struct NameMark {
    int32_t x, y;
    uint8_t size;
    char bytes[StateName::kCapacity];
    uint8_t pad[2];
  };
  static_assert(sizeof(NameMark) == 16);

  // A white picture, no frame, the pause button back.
  void Resize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override;
  void DrawName(int32_t x, int32_t y, const StateName& name) override;
  void ShowStatus(std::string_view text) override { drawing_.status.assign(text); }
  // The run is over: the page's pause button goes (WebRun learns it from the tick's result).
  void HidePause() { pauseHidden_ = true; }

  // The tick's drawing is whole: it becomes the frame to show.
  void EndFrame();
  // The last whole frame's cells into the pixels; false when there was none since the last call.
  bool Render();

  const uint8_t* Pixels() const { return pixels_.data(); }
  const std::vector<NameMark>& Names() const { return shown_.names; }
  const std::string& Status() const { return shown_.status; }
  bool PauseHidden() const { return pauseHidden_; }

 private:
  struct Cell {
    int32_t x1, y1, x2, y2;
    uint32_t rgba;
    bool hatched;
  };
  struct Frame {
    std::vector<Cell> cells;
    std::vector<NameMark> names;
    std::string status;
    void Clear() {
      cells.clear();
      names.clear();
      status.clear();
    }
  };
  void Fill(const Cell& cell);

  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  Frame drawing_, last_, shown_;
  bool fresh_ = false;
  bool pauseHidden_ = false;
};

}  // namespace virmal
