#include "render/PictureCanvas.h"

#include <algorithm>

#include <QImageWriter>

namespace virmal {

PictureCanvas::PictureCanvas(int32_t width, int32_t height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0xFFFFFFFFu),
      glyphs_(WindowFont()) {}

void PictureCanvas::DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) {
  const uint32_t rgb = 0xFF000000u | (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
  // The pen's ring lies on the cell's own edges, which clipping to the picture must not move.
  const int32_t left = std::max(x1, 0), right = std::min(x2, width_);
  const int32_t top = std::max(y1, 0), bottom = std::min(y2, height_);
  if (left >= right || top >= bottom) return;
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* line = pixels_.data() + static_cast<std::size_t>(y) * width_;
    if (!hatched || y == y1 || y == y2 - 1) {
      std::fill(line + left, line + right, rgb);
      continue;
    }
    if (x1 >= 0) line[x1] = rgb;
    if (x2 - 1 < width_) line[x2 - 1] = rgb;
    // Forward diagonal: a line through every pixel with x - y a multiple of 8,
    // fixed to the picture so that neighbouring capitals' hatches line up.
    const int32_t from = std::max(x1 + 1, 0), to = std::min(x2 - 1, width_);
    for (int32_t x = from + ((y - from) & 7); x < to; x += 8) line[x] = rgb;
  }
}

void PictureCanvas::DrawName(int32_t x, int32_t y, const StateName& name) {
  glyphs_.Draw(pixels_.data(), width_, height_, x, y, name.View());
}

QImage PictureCanvas::Image() const {
  return QImage(reinterpret_cast<const uchar*>(pixels_.data()), width_, height_, width_ * 4, QImage::Format_RGB32);
}

bool PngPicture::SavePng(const std::string& path, std::string& error) {
  QImageWriter writer(QString::fromStdString(path), "png");
  if (writer.write(canvas_.Image())) return true;
  error = path + ": " + writer.errorString().toStdString();
  return false;
}

}  // namespace virmal
