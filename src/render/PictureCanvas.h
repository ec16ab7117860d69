#pragma once
// The map's picture: a block of 32-bit RGB pixels that keeps its content from
// tick to tick. Cells are written straight into the pixels and names come from
// a glyph cache, because the general drawing calls cost several times the
// 100 ms interval on a 200 x 200 map (BM_WorstFrame).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "render/GlyphCache.h"
#include "render/VideoEncoder.h"
#include "view/HeadlessPicture.h"
#include "view/MapCanvas.h"

namespace virmal {

class Workers;

class PictureCanvas : public MapCanvas {
 public:
  // A white picture; needs a QGuiApplication for the font of the names.
  PictureCanvas(int32_t width, int32_t height);
  ~PictureCanvas() override;

  // From now on the cells and names of a frame are kept, and Render draws
  // them with `workers`, each thread a band of rows: drawing a 200 x 200 map
  // on one thread takes longer than its tick (BM_WorstFrame). Each pixel still sees the same writes in the
  // same order, so the picture is the one drawn at once. A solid cell drawn
  // as in the frame before, where no name or hatch has drawn since, already
  // holds its colour and is left as it is: most of a map keeps its colours
  // from one tick to the next. None draws at once again.
  void ShareDrawing(Workers* workers) { workers_ = workers; }
  // Draws what was kept; the pixels are the frame's once it returns.
  void Render() {
    StartRender();
    FinishRender();
  }
  // The same in two steps, so that the caller can go on meanwhile (with other
  // threads than the drawing's): StartRender hands the frame to the threads
  // and returns at once, and the next frame can be drawn; the pixels are the
  // frame's once FinishRender returns, and nothing may read them between.
  void StartRender();
  void FinishRender();

  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override;
  void DrawName(int32_t x, int32_t y, const StateName& name) override;
  // The status line belongs to the window; a bare picture only keeps it.
  void ShowStatus(std::string_view text) override { status_.assign(text); }
  // The pixels and the status line, the frame drawn whole first.
  void MemoryParts(std::vector<std::string_view>& parts) override;
  void RestoreMemory(std::string_view memory) override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFFu; }
  // A view of the pixels, valid while the canvas lives and is not drawn on.
  QImage Image() const;
  const std::string& Status() const { return status_; }

 private:
  struct Cell {
    int32_t x1, y1, x2, y2;
    uint32_t rgb;
    bool hatched;
  };
  struct Name {
    int32_t x, y;
    StateName name;
  };
  void RenderBand(int32_t top, int32_t bottom);
  // Whether any 8 x 8 block of the rectangle within rows top..bottom is marked.
  bool Marked(const std::vector<uint8_t>& marks, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t top,
              int32_t bottom) const;
  void Mark(std::vector<uint8_t>& marks, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t top,
            int32_t bottom) const;

  int32_t width_, height_;
  std::vector<uint32_t> pixels_;
  GlyphCache glyphs_;
  std::string status_;
  Workers* workers_ = nullptr;
  // What a shared frame has drawn, in the order drawn.
  struct Frame {
    std::vector<Cell> cells;
    std::vector<Name> names;
    bool cellsInOrder = true;  // top to bottom, so that a band finds its own at once
    bool namesInOrder = true;
    bool tiled = true;  // cells side by side in rows, none over another
    bool Empty() const { return cells.empty() && names.empty(); }
    void Clear() {
      cells.clear();
      names.clear();
      cellsInOrder = namesInOrder = tiled = true;
    }
  };
  Frame recording_;  // being drawn by the passes
  Frame drawing_;    // handed to the threads
  bool inFlight_ = false;
  std::function<void(int)> job_;
  // The frame before, and the 8 x 8 blocks where its names and hatches drew.
  std::vector<Cell> previous_;
  bool previousTiled_ = false;
  std::vector<uint8_t> marks_, nextMarks_;
  int32_t blocksWide_ = 0;
};

// The picture of a headless run with --png or --record.
class PngPicture : public HeadlessPicture {
 public:
  PngPicture(int32_t width, int32_t height);
  ~PngPicture() override;
  MapCanvas& Canvas() override { return canvas_; }
  bool SavePng(const std::string& path, std::string& error) override;
  bool StartVideo(const VideoRequest& request, std::string& error) override;
  bool AddVideoFrame(std::string& error) override;
  bool FinishVideo(std::string& error) override;
  const PictureCanvas& Picture() const { return canvas_; }

 private:
  PictureCanvas canvas_;
  std::unique_ptr<VideoEncoder> video_;
};

}  // namespace virmal
