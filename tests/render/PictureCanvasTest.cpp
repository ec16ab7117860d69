// The picture: cell bounds, the hatch over what was there, names and the PNG.
#include <memory>

#include <QImage>
#include <gtest/gtest.h>

#include "world/Tally.h"
#include "render/PictureCanvas.h"
#include "log/EventLog.h"
#include "view/View.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A 3 x 4 map of one-city states on a picture of cells 64 x 50, every city a
// blue non-capital of Size 1 unless a test says otherwise.
struct SmallMap {
  std::unique_ptr<World> world = std::make_unique<World>();
  PictureCanvas picture{256, 150};
  EventLog log;  // without an output: the tests look at the picture only

  SmallMap() {
    world->N = 3;
    world->M = 4;
    world->CellW = 64;
    world->CellH = 50;
    for (int32_t r = 1; r <= 3; ++r) {
      for (int32_t c = 1; c <= 4; ++c) Paint(r, c, kBlue, false);
    }
  }
  Gostvo& Paint(int32_t r, int32_t c, uint32_t rgb, bool capital) {
    Gostvo& city = world->Gos[r][c];
    city.ColorR = static_cast<int32_t>(rgb >> 16);
    city.ColorG = static_cast<int32_t>((rgb >> 8) & 0xFF);
    city.ColorB = static_cast<int32_t>(rgb & 0xFF);
    city.IsCapital = capital;
    city.Size = 1;
    city.Name = StateName::From("ABCD");
    return city;
  }
  void Frame() {
    const Tally tally = TallyWorld(*world);
    DrawMap(*world, &picture);
    ShowLeader(*world, tally, log, &picture);
  }
};

// The box holding every non-white pixel of x0 <= x < x1, y0 <= y < y1, as x0, y0, x1, y1 (x1 < 0 when none).
QRect InkBox(const PictureCanvas& picture, uint32_t background, int x0, int y0, int x1, int y1) {
  QRect box;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (picture.Pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(PictureCanvasTest, ANewPictureIsWhite) {
  PictureCanvas picture(5, 4);
  EXPECT_EQ(picture.Pixel(0, 0), kWhite);
  EXPECT_EQ(picture.Pixel(4, 3), kWhite);
}

TEST(PictureCanvasTest, CellRowTwoColumnThreeCoversItsPixelsAndNoOthers) {
  SmallMap map;
  map.Paint(2, 3, kRed, false);
  map.Frame();
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool inside = x >= 128 && x <= 191 && y >= 50 && y <= 99;
      ASSERT_EQ(map.picture.Pixel(x, y), inside ? kRed : kBlue) << "x " << x << " y " << y;
    }
  }
}

TEST(PictureCanvasTest, NothingRightOfOrBelowTheMapIsPainted) {
  SmallMap map;
  PictureCanvas wide(300, 170);
  DrawMap(*map.world, &wide);
  EXPECT_EQ(wide.Pixel(255, 149), kBlue);
  EXPECT_EQ(wide.Pixel(256, 0), kWhite);
  EXPECT_EQ(wide.Pixel(0, 150), kWhite);
}

TEST(PictureCanvasTest, CapitalHatchDrawsRingAndLinesAndKeepsThePixelsBetween) {
  PictureCanvas picture(64, 50);
  picture.DrawCell(0, 0, 64, 50, Rgb{0, 255, 0}, false);
  picture.DrawCell(0, 0, 64, 50, Rgb{255, 0, 0}, true);
  int lines = 0, kept = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool ring = x == 0 || x == 63 || y == 0 || y == 49;
      const uint32_t pixel = picture.Pixel(x, y);
      if (ring) {
        ASSERT_EQ(pixel, kRed) << "ring at x " << x << " y " << y;
      } else if (((x - y) & 7) == 0) {
        ASSERT_EQ(pixel, kRed) << "hatch line at x " << x << " y " << y;
        ++lines;
      } else {
        ASSERT_EQ(pixel, kGreen) << "between the lines at x " << x << " y " << y;
        ++kept;
      }
    }
  }
  EXPECT_GT(lines, 0);
  EXPECT_GT(kept, 6 * lines);
}

TEST(PictureCanvasTest, HatchLetsTheEarlierNameShowBetweenItsLines) {
  SmallMap map;
  map.Paint(2, 3, kRed, true);
  map.Frame();
  // A solid cell covers the name; a capital's hatch leaves most of it.
  const QRect nameBefore = InkBox(map.picture, kWhite, 129, 51, 191, 99);
  ASSERT_FALSE(nameBefore.isEmpty());
  map.picture.DrawCell(128, 50, 192, 100, Rgb{255, 0, 0}, true);
  int black = 0;
  for (int y = 51; y < 99; ++y) {
    for (int x = 129; x < 191; ++x) black += map.picture.Pixel(x, y) == 0 ? 1 : 0;
  }
  EXPECT_GT(black, 10);
  map.picture.DrawCell(128, 50, 192, 100, Rgb{255, 0, 0}, false);
  EXPECT_TRUE(InkBox(map.picture, kRed, 128, 50, 192, 100).isEmpty());
}

TEST(PictureCanvasTest, NameStandsAQuarterCellInFromTheCellCorner) {
  SmallMap map;
  map.Paint(2, 3, kRed, true);
  map.Frame();
  // The name's text box has its corner at 144, 62; its ink starts within a glyph's side bearing and ascent gap.
  PictureCanvas alone(256, 150);
  alone.DrawName(144, 62, StateName::From("ABCD"));
  const QRect ink = InkBox(alone, kWhite, 0, 0, 256, 150);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 144);
  EXPECT_LE(ink.left(), 146);
  EXPECT_GE(ink.top(), 62);
  EXPECT_LE(ink.top(), 66);
  EXPECT_LE(ink.bottom(), 62 + 13);
  // The same text, in the same place, in the frame.
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    for (int x = ink.left(); x <= ink.right(); ++x) {
      if (alone.Pixel(x, y) == 0) {
        ASSERT_EQ(map.picture.Pixel(x, y), 0u) << "x " << x << " y " << y;
      }
    }
  }
}

TEST(PictureCanvasTest, NamesAreNotClippedToTheirCellButToThePicture) {
  PictureCanvas picture(100, 30);
  picture.DrawName(60, 5, StateName::From("GHOST"));
  EXPECT_GT(InkBox(picture, kWhite, 64, 0, 100, 30).width(), 0) << "runs on past the cell edge at 64";
  // Partly or wholly off the picture: drawn as far as it lies inside, nothing outside is touched.
  picture.DrawName(85, 25, StateName::From("GHOST"));
  picture.DrawName(-10, -6, StateName::From("GHOST"));
  picture.DrawName(500, 500, StateName::From("GHOST"));
  EXPECT_FALSE(InkBox(picture, kWhite, 85, 25, 100, 30).isEmpty());
  EXPECT_FALSE(InkBox(picture, kWhite, 0, 0, 20, 8).isEmpty());
}

TEST(PictureCanvasTest, NamesAreDecodedFromCp1251AndTheSoftHyphenLeavesNoMark) {
  PictureCanvas withHyphen(80, 20), without(80, 20), shyOnly(80, 20);
  withHyphen.DrawName(2, 2, StateName::From("\xC0\xAD\xC1"));  // А, soft hyphen, Б
  without.DrawName(2, 2, StateName::From("\xC0\xC1"));
  shyOnly.DrawName(2, 2, StateName::From("\xAD\xAD\xAD"));
  EXPECT_TRUE(InkBox(shyOnly, kWhite, 0, 0, 80, 20).isEmpty());
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_EQ(withHyphen.Pixel(x, y), without.Pixel(x, y)) << "x " << x << " y " << y;
  }
  // Cyrillic letters have glyphs of their own: А and Б differ.
  PictureCanvas a(20, 20), b(20, 20);
  a.DrawName(2, 2, StateName::From("\xC0"));
  b.DrawName(2, 2, StateName::From("\xC1"));
  EXPECT_NE(a.Image(), b.Image());
}

TEST(PictureCanvasTest, StateColoursArePaintedUnchanged) {
  struct Row {
    Rgb color;
    uint32_t pixel;
  };
  for (const Row& row : {Row{{255, 0, 0}, 0xFF0000}, Row{{0, 0, 255}, 0x0000FF}, Row{{18, 52, 86}, 0x123456}}) {
    PictureCanvas picture(4, 4);
    picture.DrawCell(0, 0, 4, 4, row.color, false);
    EXPECT_EQ(picture.Pixel(2, 1), row.pixel);
  }
}

TEST(PictureCanvasTest, CellsAtThePictureEdgeAreClippedAndTinyCellsAreWhole) {
  PictureCanvas picture(10, 10);
  picture.DrawCell(7, 8, 13, 14, Rgb{255, 0, 0}, true);
  picture.DrawCell(-3, -3, 2, 2, Rgb{0, 0, 255}, true);
  EXPECT_EQ(picture.Pixel(7, 8), kRed);
  EXPECT_EQ(picture.Pixel(8, 9), kWhite) << "inside the clipped capital, off its hatch lines";
  EXPECT_EQ(picture.Pixel(9, 9), kRed) << "on a hatch line";
  EXPECT_EQ(picture.Pixel(9, 8), kRed) << "the top of the ring";
  EXPECT_EQ(picture.Pixel(1, 1), kBlue) << "the clipped capital's own ring";
  picture.DrawCell(4, 4, 6, 6, Rgb{0, 255, 0}, true);  // 2 x 2: all ring
  EXPECT_EQ(InkBox(picture, kGreen, 4, 4, 6, 6).width(), 0);
  picture.DrawCell(5, 0, 5, 3, Rgb{0, 0, 0}, false);  // empty
  EXPECT_EQ(picture.Pixel(5, 0), kWhite);
}

TEST(PngPictureTest, SavesThePictureAndNamesTheFileWhenItCannot) {
  wintest::TempDir dir;
  PngPicture png(16, 8);
  png.Canvas().DrawCell(0, 0, 8, 8, Rgb{255, 0, 0}, false);
  std::string error;
  ASSERT_TRUE(png.SavePng(dir.File("map.png"), error)) << error;
  const QImage back(QString::fromStdString(dir.File("map.png")));
  ASSERT_EQ(back.size(), QSize(16, 8));
  EXPECT_EQ(back.pixel(3, 3) & 0xFFFFFF, kRed);
  EXPECT_EQ(back.pixel(12, 3) & 0xFFFFFF, kWhite);
  const std::string bad = dir.File("missing/map.png");
  EXPECT_FALSE(png.SavePng(bad, error));
  EXPECT_NE(error.find(bad), std::string::npos) << error;
}

}  // namespace
