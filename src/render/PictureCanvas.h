#pragma once
// The map's picture: a block of 32-bit RGB pixels that keeps its content from
// tick to tick. Cells are written straight into the pixels and names come from
// a glyph cache, because the general drawing calls cost several times the
// 100 ms interval on a 200 x 200 map.
#include <cstdint>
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

class PictureCanvas : public MapCanvas {
 public:
  // A white picture; needs a QGuiApplication for the font of the names.
  PictureCanvas(int32_t width, int32_t height);

  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override;
  void DrawName(int32_t x, int32_t y, const StateName& name) override;
  // The status line belongs to the window; a bare picture only keeps it.
  void ShowStatus(std::string_view text) override { status_.assign(text); }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFFu; }
  // A view of the pixels, valid while the canvas lives and is not drawn on.
  QImage Image() const;
  const std::string& Status() const { return status_; }

 private:
  int32_t width_, height_;
  std::vector<uint32_t> pixels_;
  GlyphCache glyphs_;
  std::string status_;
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
