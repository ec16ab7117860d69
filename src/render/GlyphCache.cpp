/*
 * Rasterises the visible CP1251 bytes once, then draws text by blending their stored coverage in
 * black onto a 32-bit picture. The constructor paints a byte into a scratch image, finds the box
 * around its ink and keeps the inked runs as spans that index one shared alpha array. Draw walks
 * those spans for each character, while TextWidth adds up the same advances, so measured and drawn
 * text agree.
 */
#include "render/GlyphCache.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>

#include "log/Utf8.h"

namespace virmal {
namespace {

// The character of one CP1251 byte; Qt's decoder where it knows the code page.
QString CharOfByte(unsigned char byte) {
  const char bytes[1] = {static_cast<char>(byte)};
  QStringDecoder decoder("windows-1251");
  if (decoder.isValid()) return decoder(QByteArrayView(bytes, 1));
  return QString::fromStdString(Cp1251ToUtf8(std::string_view(bytes, 1)));
}

// Bytes that leave no mark and take no room: controls, the unassigned 0x98
// and the soft hyphen, which only shows where a word is broken.
bool IsInvisible(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == 0x98 || byte == 0xAD; }

}  // namespace

QFont WindowFont() {
  const QStringList families = QFontDatabase::families();
  QString family = QStringLiteral("Sans Serif");
  // In order of preference: the first installed family wins, and with none of them the generic
  // name stays.
  for (const char* name : {"MS Sans Serif", "DejaVu Sans", "Liberation Sans"}) {
    if (families.contains(QString::fromLatin1(name))) {
      family = QString::fromLatin1(name);
      break;
    }
  }
  QFont font(family);
  font.setPixelSize(11);  // 8 points at 96 dots per inch
  // Crisp like the bitmap font it stands in for, and cheap to blend.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

GlyphCache::GlyphCache(const QFont& font) {
  const QFontMetrics metrics(font);
  lineHeight_ = metrics.height();
  const int pad = lineHeight_;  // room for overhangs on every side
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs_[byte];
    if (IsInvisible(static_cast<unsigned char>(byte))) continue;
    const QString text = CharOfByte(static_cast<unsigned char>(byte));
    glyph.advance = static_cast<int16_t>(metrics.horizontalAdvance(text));
    QImage image(glyph.advance + 2 * pad, lineHeight_ + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The painter ends with this block, before the image's pixels are read.
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(pad, pad + metrics.ascent(), text);
    }
    // The bounds start inside out, so the first inked pixel sets all four, and x1 stays -1 when
    // there is no ink.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(line[x]) == 0) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    // A space already has its advance, so it moves the pen without owning a span.
    if (x1 < 0) continue;  // a blank
    // Relative to the pen, which stood at column pad: ink starting at pad - 1 gives left = -1.
    glyph.left = static_cast<int16_t>(x0 - pad);
    glyph.top = static_cast<int16_t>(y0 - pad);
    glyph.width = static_cast<int16_t>(x1 - x0 + 1);
    glyph.height = static_cast<int16_t>(y1 - y0 + 1);
    inkTop_ = std::min<int32_t>(inkTop_, glyph.top);
    inkBottom_ = std::max<int32_t>(inkBottom_, glyph.top + glyph.height);
    inkLeft_ = std::min<int32_t>(inkLeft_, glyph.left);
    // How far ink runs past the advance: left 1, width 8 and advance 7 give 2.
    inkOverhang_ = std::max<int32_t>(inkOverhang_, glyph.left + glyph.width - glyph.advance);
    glyph.firstSpan = static_cast<uint32_t>(spans_.size());
    for (int y = y0; y <= y1; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      // No step in the loop's head: a clear pixel moves x by one, a run moves it past its end.
      for (int x = x0; x <= x1;) {
        if (qAlpha(line[x]) == 0) {
          ++x;
          continue;
        }
        Span span;
        span.dx = static_cast<int16_t>(x - x0);
        span.dy = static_cast<int16_t>(y - y0);
        // An index, not a pointer, since alpha_ may move as it grows.
        span.alpha = static_cast<uint32_t>(alpha_.size());
        for (; x <= x1 && qAlpha(line[x]) != 0; ++x) {
          const int a = qAlpha(line[x]);
          // Full cover as 256 lets the blend divide by a shift: 127 stays 127, 128 becomes 129.
          alpha_.push_back(static_cast<uint16_t>(a + (a >> 7)));  // 255 becomes 256
        }
        span.length = static_cast<uint16_t>(alpha_.size() - span.alpha);
        span.opaque = std::all_of(alpha_.begin() + span.alpha, alpha_.end(), [](uint16_t a) { return a == 256; });
        spans_.push_back(span);
      }
    }
    glyph.spanCount = static_cast<uint32_t>(spans_.size()) - glyph.firstSpan;
  }
}

int32_t GlyphCache::TextWidth(std::string_view text) const {
  int32_t width = 0;
  for (char ch : text) width += glyphs_[static_cast<unsigned char>(ch)].advance;
  return width;
}

namespace {

// Black over the pixels with the given coverage: red and blue in one multiply, green in another.
inline void BlendBlack(uint32_t* pixels, const uint16_t* alpha, int32_t count, bool opaque) {
  // The same result as blending with 256, which keeps nothing of the pixel.
  if (opaque) {
    std::fill_n(pixels, count, 0xFF000000u);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    // The share of the old colour that stays, in 256ths: alpha 129 keeps 127, so a channel of 200
    // becomes 200 * 127 >> 8 = 99.
    const uint32_t keep = 256u - alpha[k];
    const uint32_t p = pixels[k];
    // Blue times 256 at most stays below bit 16, so it can't carry into red; the mask drops the
    // fraction red leaves between them.
    const uint32_t redBlue = (((p & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu;
    const uint32_t green = (((p & 0x00FF00u) * keep) >> 8) & 0x00FF00u;
    pixels[k] = 0xFF000000u | redBlue | green;
  }
}

}  // namespace

// The y given is the top of the line, not the baseline, and width is also the distance between
// rows in pixels.
void GlyphCache::Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                      std::string_view text) const {
  int32_t pen = x;
  for (char ch : text) {
    const Glyph& glyph = glyphs_[static_cast<unsigned char>(ch)];
    const int32_t gx = pen + glyph.left, gy = y + glyph.top;
    pen += glyph.advance;
    const Span* span = spans_.data() + glyph.firstSpan;
    const Span* end = span + glyph.spanCount;
    // With the whole box inside the picture, no span needs a test of its own.
    if (gx >= 0 && gy >= 0 && gx + glyph.width <= width && gy + glyph.height <= height) {
      uint32_t* corner = pixels + static_cast<std::ptrdiff_t>(gy) * width + gx;
      for (; span < end; ++span) {
        BlendBlack(corner + static_cast<std::ptrdiff_t>(span->dy) * width + span->dx, alpha_.data() + span->alpha,
                   span->length, span->opaque);
      }
      continue;
    }
    // At the picture's edge: only the part inside is drawn.
    for (; span < end; ++span) {
      const int32_t row = gy + span->dy;
      if (row < 0 || row >= height) continue;
      // A run of 5 starting at column -3 is cut to columns 0 and 1, and its coverage is then read
      // from the fourth value on, 0 - (-3) = 3.
      const int32_t from = std::max(gx + span->dx, 0), to = std::min(gx + span->dx + span->length, width);
      if (from >= to) continue;
      BlendBlack(pixels + static_cast<std::ptrdiff_t>(row) * width + from,
                 alpha_.data() + span->alpha + (from - gx - span->dx), to - from, span->opaque);
    }
  }
}

}  // namespace virmal
