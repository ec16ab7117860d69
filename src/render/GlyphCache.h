#pragma once
// The glyphs of the 256 CP1251 bytes in one font, each rendered once into an
// alpha mask and blended from there: drawing a name is then a few small
// loops over bytes instead of a trip through the text layout engine.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <QFont>

namespace virmal {

class GlyphCache {
 public:
  // Needs a QGuiApplication for the font.
  explicit GlyphCache(const QFont& font);

  // Blends `text` (CP1251 bytes) in black into a 32-bit RGB picture, its top
  // left corner at (x, y), clipped to the picture only.
  void Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, std::string_view text) const;
  int32_t LineHeight() const { return lineHeight_; }
  // The rows a line of text inks, from its top: InkTop() <= row < InkBottom().
  int32_t InkTop() const { return inkTop_; }
  int32_t InkBottom() const { return inkBottom_; }
  // And the columns: from InkLeft() left of the pen to InkOverhang() right of the text's advance.
  int32_t InkLeft() const { return inkLeft_; }
  int32_t InkOverhang() const { return inkOverhang_; }
  int32_t TextWidth(std::string_view text) const;

 private:
  // A glyph is kept as runs of inked pixels, so that drawing never looks at
  // the empty pixels around and between its strokes.
  struct Span {
    int16_t dx = 0, dy = 0;  // from the glyph's top left corner
    uint16_t length = 0;
    bool opaque = false;  // every pixel fully covered: written, not blended
    uint32_t alpha = 0;   // first coverage value in alpha_
  };
  struct Glyph {
    int16_t left = 0, top = 0;  // the inked box's offset from the pen position and the line's top
    int16_t width = 0, height = 0;
    int16_t advance = 0;
    uint32_t firstSpan = 0, spanCount = 0;
  };
  std::array<Glyph, 256> glyphs_{};
  std::vector<Span> spans_;
  // Coverage as 0..256, so that blending divides by a shift.
  std::vector<uint16_t> alpha_;
  int32_t lineHeight_ = 0;
  int32_t inkTop_ = 0, inkBottom_ = 0, inkLeft_ = 0, inkOverhang_ = 0;
};

// The font of the window and the picture: 8-point "MS Sans Serif" where it is
// installed, else the closest sans-serif, 11 pixels high.
QFont WindowFont();

}  // namespace virmal
