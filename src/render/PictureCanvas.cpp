#include "render/PictureCanvas.h"

#include <algorithm>

#include <QBuffer>
#include <QImageWriter>

#include "base/ReplaceFile.h"
#include "tick/parallel/Workers.h"

namespace virmal {
namespace {

// The cell covering x1 <= x < x2, y1 <= y < y2 on a picture of width x height.
// A band of a picture is a picture of its own whose top row lies a multiple
// of 8 rows down, so that the hatch, fixed to the picture, stays where it is.
void FillCell(uint32_t* pixels, int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              uint32_t rgb, bool hatched) {
  // The pen's ring lies on the cell's own edges, which clipping to the picture must not move.
  const int32_t left = std::max(x1, 0), right = std::min(x2, width);
  const int32_t top = std::max(y1, 0), bottom = std::min(y2, height);
  if (left >= right || top >= bottom) return;
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* line = pixels + static_cast<std::size_t>(y) * width;
    if (!hatched || y == y1 || y == y2 - 1) {
      std::fill(line + left, line + right, rgb);
      continue;
    }
    if (x1 >= 0) line[x1] = rgb;
    if (x2 - 1 < width) line[x2 - 1] = rgb;
    // Forward diagonal: a line through every pixel with x - y a multiple of 8,
    // fixed to the picture so that neighbouring capitals' hatches line up.
    const int32_t from = std::max(x1 + 1, 0), to = std::min(x2 - 1, width);
    for (int32_t x = from + ((y - from) & 7); x < to; x += 8) line[x] = rgb;
  }
}

constexpr int32_t kBandStep = 8;

}  // namespace

PictureCanvas::PictureCanvas(int32_t width, int32_t height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0xFFFFFFFFu),
      glyphs_(WindowFont()) {}

PictureCanvas::~PictureCanvas() {
  // The drawing threads may still be on the pixels.
  try {
    FinishRender();
  } catch (...) {
  }
}

void PictureCanvas::DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) {
  const uint32_t rgb = 0xFF000000u | (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
  if (!workers_) {
    FillCell(pixels_.data(), width_, height_, x1, y1, x2, y2, rgb, hatched);
    return;
  }
  Frame& frame = recording_;
  if (!frame.cells.empty()) {
    const Cell& last = frame.cells.back();
    if (y1 < last.y1 || y2 < last.y2) frame.cellsInOrder = false;
    if (!((y1 == last.y1 && y2 == last.y2 && x1 >= last.x2) || y1 >= last.y2)) frame.tiled = false;
  }
  if (x1 >= x2 || y1 >= y2) frame.tiled = false;
  frame.cells.push_back({x1, y1, x2, y2, rgb, hatched});
}

void PictureCanvas::DrawName(int32_t x, int32_t y, const StateName& name) {
  if (!workers_) {
    glyphs_.Draw(pixels_.data(), width_, height_, x, y, name.View());
    return;
  }
  if (!recording_.names.empty() && y < recording_.names.back().y) recording_.namesInOrder = false;
  recording_.names.push_back({x, y, name});
}

void PictureCanvas::StartRender() {
  FinishRender();
  if (!workers_ || recording_.Empty()) {
    recording_.Clear();
    return;
  }
  std::swap(drawing_, recording_);
  recording_.Clear();
  if (height_ <= 0) return;
  blocksWide_ = (width_ + kBandStep - 1) / kBandStep;
  const std::size_t blocks = static_cast<std::size_t>(blocksWide_) * ((height_ + kBandStep - 1) / kBandStep);
  if (marks_.size() != blocks) {
    marks_.assign(blocks, 1);
    previous_.clear();
  }
  nextMarks_.resize(blocks);
  // Bands of whole multiples of 8 rows, a few per thread so that a slow thread holds up little.
  const int32_t parts = std::min<int32_t>(workers_->Count() * 4, (height_ + kBandStep - 1) / kBandStep);
  const int32_t rows = (height_ + parts - 1) / parts;
  const int32_t band = (rows + kBandStep - 1) / kBandStep * kBandStep;
  const int32_t bands = (height_ + band - 1) / band;
  job_ = [this, band](int part) { RenderBand(part * band, std::min(height_, (part + 1) * band)); };
  inFlight_ = true;
  workers_->Start(bands, job_);
}

void PictureCanvas::FinishRender() {
  if (!inFlight_) return;
  inFlight_ = false;
  workers_->Finish();
  previous_.swap(drawing_.cells);
  previousTiled_ = drawing_.tiled;
  marks_.swap(nextMarks_);
  drawing_.Clear();
}

bool PictureCanvas::Marked(const std::vector<uint8_t>& marks, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t top, int32_t bottom) const {
  x1 = std::max(x1, 0), x2 = std::min(x2, width_), y1 = std::max(y1, top), y2 = std::min(y2, bottom);
  if (x1 >= x2 || y1 >= y2) return false;
  for (int32_t by = y1 / kBandStep; by <= (y2 - 1) / kBandStep; ++by) {
    const uint8_t* row = marks.data() + static_cast<std::size_t>(by) * blocksWide_;
    for (int32_t bx = x1 / kBandStep; bx <= (x2 - 1) / kBandStep; ++bx) {
      if (row[bx]) return true;
    }
  }
  return false;
}

void PictureCanvas::Mark(std::vector<uint8_t>& marks, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t top,
                         int32_t bottom) const {
  x1 = std::max(x1, 0), x2 = std::min(x2, width_), y1 = std::max(y1, top), y2 = std::min(y2, bottom);
  if (x1 >= x2 || y1 >= y2) return;
  for (int32_t by = y1 / kBandStep; by <= (y2 - 1) / kBandStep; ++by) {
    uint8_t* row = marks.data() + static_cast<std::size_t>(by) * blocksWide_;
    std::fill(row + x1 / kBandStep, row + (x2 - 1) / kBandStep + 1, uint8_t{1});
  }
}

void PictureCanvas::RenderBand(int32_t top, int32_t bottom) {
  uint32_t* band = pixels_.data() + static_cast<std::size_t>(top) * width_;
  const int32_t height = bottom - top;
  // This band's rows of blocks, marked afresh as it draws.
  std::fill(nextMarks_.begin() + static_cast<std::ptrdiff_t>(top / kBandStep) * blocksWide_,
            nextMarks_.begin() + static_cast<std::ptrdiff_t>((bottom + kBandStep - 1) / kBandStep) * blocksWide_,
            uint8_t{0});
  const Frame& frame = drawing_;
  const bool compare = frame.tiled && previousTiled_;
  // In order, only a band's own cells are looked at: from the first that ends below its top.
  auto cell = frame.cells.begin();
  if (frame.cellsInOrder) {
    cell = std::partition_point(frame.cells.begin(), frame.cells.end(), [top](const Cell& c) { return c.y2 <= top; });
  }
  for (; cell != frame.cells.end(); ++cell) {
    if (cell->y1 >= bottom) {
      if (frame.cellsInOrder) break;
      continue;
    }
    if (cell->y2 <= top) continue;
    if (cell->hatched) {
      Mark(nextMarks_, cell->x1, cell->y1, cell->x2, cell->y2, top, bottom);
    } else if (compare) {
      const auto k = static_cast<std::size_t>(cell - frame.cells.begin());
      if (k < previous_.size()) {
        const Cell& before = previous_[k];
        if (!before.hatched && before.rgb == cell->rgb && before.x1 == cell->x1 && before.y1 == cell->y1 &&
            before.x2 == cell->x2 && before.y2 == cell->y2 &&
            !Marked(marks_, cell->x1, cell->y1, cell->x2, cell->y2, top, bottom)) {
          continue;
        }
      }
    }
    FillCell(band, width_, height, cell->x1, cell->y1 - top, cell->x2, cell->y2 - top, cell->rgb, cell->hatched);
  }
  const int32_t inkTop = glyphs_.InkTop(), inkBottom = glyphs_.InkBottom();
  auto name = frame.names.begin();
  if (frame.namesInOrder) {
    name = std::partition_point(frame.names.begin(), frame.names.end(), [&](const Name& n) { return n.y + inkBottom <= top; });
  }
  for (; name != frame.names.end(); ++name) {
    if (name->y + inkTop >= bottom) {
      if (frame.namesInOrder) break;
      continue;
    }
    if (name->y + inkBottom <= top) continue;
    glyphs_.Draw(band, width_, height, name->x, name->y - top, name->name.View());
    const int32_t right = name->x + glyphs_.TextWidth(name->name.View()) + glyphs_.InkOverhang();
    Mark(nextMarks_, name->x + glyphs_.InkLeft(), name->y + inkTop, right, name->y + inkBottom, top, bottom);
  }
}

QImage PictureCanvas::Image() const {
  return QImage(reinterpret_cast<const uchar*>(pixels_.data()), width_, height_, width_ * 4, QImage::Format_RGB32);
}

bool PngPicture::SavePng(const std::string& path, std::string& error) {
  // Encoded first, then replaced whole: a full disk leaves the earlier picture.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(canvas_.Image())) {
    error = path + ": " + writer.errorString().toStdString();
    return false;
  }
  return base::ReplaceFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

}  // namespace virmal
