#pragma once
// The map as the page shows it: each tick's cells, names and status line are
// kept as drawn, and only the frame the page asks for becomes pixels (in the
// byte order of the browser's ImageData, the names blended in with glyphs the
// page renders in a font it has; the status line stays text): a run to a far
// tick costs one picture, not one a tick. Between a hatched capital's lines
// shows what the cell held before: its last solid colour, or the white of a
// new picture. The canvas keeps that colour for each cell as every tick draws,
// so that a frame shown after ticks never rendered has the cells' pixels of a
// picture drawn every tick, and a checkpoint holds it as the picture's memory.
// Earlier names, which such a picture keeps between the lines too, are not
// kept: a frame shows its own names alone.
#include <cstdint>
#include <string>
#include <vector>

#include "view/MapCanvas.h"
#include "world/World.h"

namespace virmal {

class WebCanvas final : public MapCanvas {
 public:
  // A name as drawn: where, and its CP1251 bytes.
  struct NameMark {
    int32_t x, y;
    uint8_t size;
    char bytes[StateName::kCapacity];
    uint8_t pad[2];
  };
  static_assert(sizeof(NameMark) == 16);

  // The names' font, from the page: for each CP1251 byte a side x side mask of
  // its glyph's coverage (the glyph's top left at (1, 0)) and its advance in
  // 1/64 pixel. Blending these into the pixels costs a small part of the
  // browser's drawing the 40,000 names of a 200 x 200 map one call each
  // (bench/web: the first picture and Home).
  void SetGlyphs(const uint8_t* masks, int32_t side, const int32_t* advances);
  // A white picture, no frame, the pause button back.
  void Resize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override;
  void DrawName(int32_t x, int32_t y, const StateName& name) override;
  void ShowStatus(std::string_view text) override { drawing_.status.assign(text); }
  // The colours under the capitals' hatches, for a checkpoint, and back.
  void MemoryParts(std::vector<std::string_view>& parts) override;
  void RestoreMemory(std::string_view memory) override;
  // The next frame is a still of a world not run on this picture (the world
  // generated or loaded, before its first tick; a tick rebuilt): it is shown
  // but leaves nothing under the hatches of the frames after it.
  void BeginStill() { still_ = true; }
  // The run is over: the page's pause button goes (WebRun learns it from the tick's result).
  void HidePause() { pauseHidden_ = true; }
  // Back from the end to an earlier tick: the run can go on from there.
  void ShowPause() { pauseHidden_ = false; }

  // The tick's drawing is whole: it becomes the frame to show.
  void EndFrame();
  // A tick run without drawing: the colours its drawing would have left under
  // the hatches, as DrawMap would draw its cells (a capital hatched, each cell
  // its city's colour), so that a later frame and a checkpoint hold the same.
  void Remember(const World& world);
  // The last whole frame's cells into the pixels; false when there was none since the last call.
  bool Render();

  const uint8_t* Pixels() const { return pixels_.data(); }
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
  void Fill(const Cell& cell, uint32_t under);
  void Blend(const NameMark& name);

  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  Frame drawing_, last_, shown_;
  // Per cell in the order drawn (the map's, row by row), the colour between its hatch lines.
  std::vector<uint32_t> under_;
  bool still_ = false;
  std::vector<uint8_t> glyphs_;
  std::vector<int32_t> advances_;
  struct Box {
    int32_t left, top, right, bottom;  // the covered part of a glyph's mask, right and bottom past it
  };
  std::vector<Box> boxes_;
  int32_t glyphSide_ = 0;
  bool fresh_ = false;
  bool pauseHidden_ = false;
};

}  // namespace virmal
