// What the window draws from the world over the picture, on small hand-set
// worlds: the city under a point, its tooltip, a state's outline and the
// clear view; and the mouse over the window's map.
#include <cmath>
#include <memory>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/RunTick.h"
#include "window/Main.h"
#include "world/GenerateWorld.h"
#include "window/MapMarks.h"
#include "window/MapView.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A 3 x 4 map, cells of 10 x 8 pixels: state A (capital 1,1) holds the left
// half, state B (capital 2,4) the right half, and 3,2 is a state of its own.
struct ThreeStates {
  std::unique_ptr<World> world = std::make_unique<World>();
  ThreeStates() {
    World& w = *world;
    w.N = 3;
    w.M = 4;
    w.CellW = 10;
    w.CellH = 8;
    for (int32_t r = 1; r <= 3; ++r) {
      for (int32_t c = 1; c <= 4; ++c) Join(r, c, c <= 2 ? 1 : 2, c <= 2 ? 1 : 4);
    }
    Join(3, 2, 3, 2);
    Capital(1, 1, "\xC0\xE1\xE2", 0xC0, 0x10, 0x10, 5);  // "Абв" in CP1251
    Capital(2, 4, "BBBB", 0x10, 0x10, 0xC0, 6);
    Capital(3, 2, "CCCC", 0x10, 0xC0, 0x10, 1);
    Gostvo& city = w.Gos[2][1];
    city.Warriors = 17;
    city.Gold = -4;
    city.Food = 250;
    city.Fortress = 3;
    city.GoldRate = 12;
    city.FoodRate = 34;
    city.TaxRate = 56;
  }
  void Join(int32_t r, int32_t c, int32_t capRow, int32_t capCol) {
    Gostvo& city = world->Gos[r][c];
    city = Gostvo{};
    city.CapRow = capRow;
    city.CapCol = capCol;
  }
  void Capital(int32_t r, int32_t c, const char* name, int red, int green, int blue, int32_t size) {
    for (int32_t rr = 1; rr <= 3; ++rr) {
      for (int32_t cc = 1; cc <= 4; ++cc) {
        Gostvo& city = world->Gos[rr][cc];
        if (city.CapRow != r || city.CapCol != c) continue;
        city.Name = StateName::From(name);
        city.ColorR = red, city.ColorG = green, city.ColorB = blue;
      }
    }
    Gostvo& capital = world->Gos[r][c];
    capital.IsCapital = true;
    capital.Size = size;
  }
};

TEST(MapMarksTest, ThePointOfAPictureFindsItsCity) {
  ThreeStates map;
  struct Row {
    QPoint at;
    std::optional<Cell> cell;
  } rows[] = {{{0, 0}, Cell{1, 1}},   {{9, 7}, Cell{1, 1}},   {{10, 7}, Cell{1, 2}}, {{39, 23}, Cell{3, 4}},
              {{40, 0}, std::nullopt}, {{0, 24}, std::nullopt}, {{-1, 3}, std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(CellAt(*map.world, row.at), row.cell) << row.at.x() << "," << row.at.y();
  World empty;
  EXPECT_EQ(CellAt(empty, {0, 0}), std::nullopt) << "no map before Старт";
}

TEST(MapMarksTest, TheTooltipTellsWhereTheCityIsItsStateAndItsStocks) {
  ThreeStates map;
  const QString tip = CityTip(*map.world, {2, 1}).join('\n');
  for (const char* part : {"Строка 2, столбец 1: Абв", "Столица: Абв, строка 1, столбец 1", "Воины 17",
                           "золото -4", "еда 250", "Крепость 3", "налог 56 %", "золото 12, еда 34",
                           "Государство: 5 городов"}) {
    EXPECT_THAT(tip.toStdString(), HasSubstr(part));
  }
  const QString capital = CityTip(*map.world, {3, 2}).join('\n');
  EXPECT_THAT(capital.toStdString(), HasSubstr("CCCC (столица)"));
  EXPECT_THAT(capital.toStdString(), HasSubstr("Государство: 1 город"));
}

TEST(MapMarksTest, AStateStandsWhileItsCapitalIsOne) {
  ThreeStates map;
  EXPECT_EQ(StateOf(*map.world, {3, 3}), Cell(2, 4));
  EXPECT_TRUE(StateStands(*map.world, {2, 4}));
  EXPECT_FALSE(StateStands(*map.world, {2, 3})) << "not a capital";
  EXPECT_FALSE(StateStands(*map.world, {0, 0}));
  map.world->Gos[2][4].IsCapital = false;  // taken
  EXPECT_FALSE(StateStands(*map.world, {2, 4}));
}

TEST(MapMarksTest, TheOutlineRunsAlongTheStatesBorderOnly) {
  ThreeStates map;
  QImage image(40, 24, QImage::Format_RGB32);
  image.fill(Qt::gray);
  {
    QPainter painter(&image);
    PaintStateOutline(painter, *map.world, {2, 4}, 1.0, 1.0);
  }
  const QRgb gray = QColor(Qt::gray).rgb();
  // The state of 2,4 is columns 3 and 4: its left border is x = 20, the map's edges close it.
  EXPECT_NE(image.pixel(20, 12), gray);
  EXPECT_NE(image.pixel(39, 12), gray);
  EXPECT_NE(image.pixel(30, 0), gray);
  EXPECT_EQ(image.pixel(30, 12), gray) << "inside";
  EXPECT_EQ(image.pixel(5, 12), gray) << "another state";
}

// No two labels overlap, each lies inside the map, and the largest state comes first.
void ExpectLegible(const World& world, const std::vector<ClearLabel>& labels, const QRect& map) {
  for (std::size_t k = 0; k < labels.size(); ++k) {
    EXPECT_TRUE(map.contains(labels[k].box)) << labels[k].text.toStdString() << " leaves the map";
    for (std::size_t j = 0; j < k; ++j) {
      EXPECT_FALSE(labels[j].box.intersects(labels[k].box))
          << labels[j].text.toStdString() << " and " << labels[k].text.toStdString() << " overlap";
    }
    if (k > 0) {
      EXPECT_GE(world.City(labels[k - 1].capital.first, labels[k - 1].capital.second).Size,
                world.City(labels[k].capital.first, labels[k].capital.second).Size);
    }
  }
}

TEST(MapMarksTest, TheClearViewHasSquareCellsCentredOnFlatMarginsMarksCapitalsAndNamesTheLargest) {
  ThreeStates map;
  map.world->CellW = 60;
  map.world->CellH = 40;
  QImage clear;
  // 3 x 4 cities in 250 x 130: cells of 43 x 43, the map 172 wide from x = 39, and 129 high.
  const std::vector<ClearLabel> labels =
      RenderClearView(*map.world, FittedClearTransform(*map.world, {250, 130}), 250, 130, clear);
  ASSERT_EQ(clear.size(), QSize(250, 130));
  std::vector<Cell> named;
  for (const ClearLabel& label : labels) named.push_back(label.capital);
  EXPECT_THAT(named, ElementsAre(Cell{2, 4}, Cell{1, 1}, Cell{3, 2})) << "largest first";
  EXPECT_EQ(RenderClearView(*map.world, 250, 130, clear), named) << "the fitted view names the same";
  ExpectLegible(*map.world, labels, QRect(39, 0, 172, 129));
  auto at = [&](int x, int y) {
    for (const ClearLabel& label : labels) EXPECT_FALSE(label.box.contains(x, y)) << x << "," << y << " is under a label";
    return clear.pixel(x, y);
  };
  const QRgb margin = at(249, 129);
  EXPECT_EQ(at(5, 60), margin) << "left of the map";
  EXPECT_EQ(at(245, 5), margin) << "right of it";
  EXPECT_EQ(at(100, 129), margin) << "below it";
  EXPECT_NE(margin, qRgb(255, 255, 255)) << "painted, not the picture's white";
  // A city that is no capital is solid in its state's colour, its edge towards another state darker.
  EXPECT_EQ(at(45, 120), qRgb(0xC0, 0x10, 0x10));
  EXPECT_EQ(at(110, 60), qRgb(0xC0, 0x10, 0x10));
  EXPECT_NE(at(124, 60), qRgb(0xC0, 0x10, 0x10)) << "the border with B";
  EXPECT_EQ(at(150, 110), qRgb(0x10, 0x10, 0xC0));
  // Square: 3,1 runs from x = 39 to 81, its last column darker against C, as its rows run from 86 to 128.
  EXPECT_EQ(at(38, 100), margin);
  EXPECT_EQ(at(39, 100), qRgb(0xC0, 0x10, 0x10));
  EXPECT_NE(at(81, 100), qRgb(0xC0, 0x10, 0x10));
  EXPECT_EQ(at(60, 128), qRgb(0xC0, 0x10, 0x10));
  // A capital's mark in the middle of its cell: black ringed, white inside.
  EXPECT_EQ(at(97, 107), qRgb(0, 0, 0));
  EXPECT_EQ(at(103, 107), qRgb(255, 255, 255));
}

TEST(MapMarksTest, TheClearViewsLabelsNeverOverlapNorLeaveTheMapAndLargeStatesAreNamed) {
  auto world = std::make_unique<World>();
  world->N = 5;
  world->M = 6;
  world->CellW = 40;
  world->CellH = 30;
  for (int32_t r = 1; r <= 5; ++r) {
    for (int32_t c = 1; c <= 6; ++c) {
      Gostvo& city = world->Gos[r][c];
      city.IsCapital = true;
      city.CapRow = r;
      city.CapCol = c;
      city.Size = (r - 1) * 6 + c;  // 1..30
      city.Name = StateName::From("ABCDEFGHIJKL");
    }
  }
  struct Row {
    QSize size;
    std::size_t fewest, most;
  } rows[] = {
      {{240, 150}, 1, 20},   // cells of 30: few labels fit
      {{120, 60}, 0, 20},    // cells of 12: perhaps none
      {{2000, 1500}, 30, 30},  // cells of 300: every state is large enough to be named
  };
  for (const Row& row : rows) {
    QImage clear;
    const QTransform fit = FittedClearTransform(*world, row.size);
    const std::vector<ClearLabel> labels = RenderClearView(*world, fit, row.size.width(), row.size.height(), clear);
    const int side = ClearCellSide(*world, row.size);
    const QRect map = fit.mapRect(QRectF(0, 0, 6.0 * 40, 5.0 * 30)).toAlignedRect();
    EXPECT_EQ(map.width(), 6 * side);
    EXPECT_EQ(map.height(), 5 * side) << "square cells";
    ExpectLegible(*world, labels, map);
    EXPECT_GE(labels.size(), row.fewest) << row.size.width();
    EXPECT_LE(labels.size(), row.most) << row.size.width();
    if (!labels.empty()) {
      EXPECT_EQ(labels.front().capital, Cell(5, 6));
    }
  }
}

TEST(MapViewTest, ZoomKeepsThePointUnderThePointerPanStaysOnTheMapAndTheClearViewFollows) {
  ThreeStates map;
  map.world->CellW = 60;
  map.world->CellH = 40;
  const QSize widget(250, 130), picture(250, 130);
  for (const bool clear : {false, true}) {
    MapView view;
    EXPECT_TRUE(view.Fitted());
    const QPointF pointer(70, 50);
    const QRectF shownPart = clear ? QRectF(0, 0, 240, 120) : QRectF(0, 0, 250, 130);
    auto covers = [&] {
      return view.Transform(*map.world, widget, picture, clear).mapRect(shownPart).contains(QRectF(0, 0, 250, 130));
    };
    std::optional<Cell> before = view.CellAt(*map.world, widget, picture, clear, pointer);
    ASSERT_TRUE(before.has_value());
    for (int notch = 0; notch < 30; ++notch) {
      const bool filled = covers();
      view.ZoomAt(*map.world, widget, picture, clear, pointer, 1.25);
      // Once the map fills the window, the city under the pointer stays there; it stands where the view says.
      const auto under = view.CellAt(*map.world, widget, picture, clear, pointer);
      if (filled) {
        EXPECT_EQ(under, before) << "notch " << notch << (clear ? " clear" : " designed");
      }
      ASSERT_TRUE(under.has_value());
      EXPECT_TRUE(view.CellRect(*map.world, widget, picture, clear, *under).contains(pointer));
      before = under;
      QImage image;
      const auto labels = RenderClearView(*map.world, view.Transform(*map.world, widget, picture, true), 250, 130, image);
      ExpectLegible(*map.world, labels, QRect(0, 0, 250, 130));
    }
    EXPECT_DOUBLE_EQ(view.Zoom(), MapView::kMostZoom) << "the zoom stops";
    // A drag far past the map's corner leaves the corner at the window's.
    view.PanBy(*map.world, widget, picture, clear, QPointF(1e6, 1e6));
    EXPECT_EQ(view.CellAt(*map.world, widget, picture, clear, QPointF(0, 0)), Cell(1, 1));
    view.PanBy(*map.world, widget, picture, clear, QPointF(-1e7, -1e7));
    const QPointF corner = view.Transform(*map.world, widget, picture, clear).map(shownPart.bottomRight());
    EXPECT_NEAR(corner.x(), 250, 1e-6);
    EXPECT_NEAR(corner.y(), 130, 1e-6);
    view.ZoomAt(*map.world, widget, picture, clear, pointer, 1e-9);
    EXPECT_TRUE(view.Fitted()) << "out to the designed zoom";
  }
}

// A 200 x 200 run some ticks in, in the window's size: the labels stay legible at every zoom.
TEST(MapMarksTest, OnALargeMapTheClearViewsLabelsNeitherOverlapNorLeaveTheMapAtAnyZoom) {
  auto world = std::make_unique<World>();
  world->N = 200;
  world->M = 200;
  const QSize widget(1920, 1012);
  world->CellW = widget.width() / 200;
  world->CellH = widget.height() / 200;
  Rng rng;
  rng.SetState(42);
  GenerateWorld(*world, rng);
  EventLog log;
  for (int tick = 0; tick < 30; ++tick) RunTick(*world, rng, log, nullptr, nullptr);
  MapView view;
  for (int notch = 0; notch <= 12; notch += 3) {
    QImage image;
    const QTransform toWidget = view.Transform(*world, widget, widget, true);
    const auto labels = RenderClearView(*world, toWidget, widget.width(), widget.height(), image);
    const QRect map = toWidget.mapRect(QRectF(0, 0, 200.0 * world->CellW, 200.0 * world->CellH)).toAlignedRect();
    ExpectLegible(*world, labels, map.intersected(QRect(QPoint(0, 0), widget)));
    EXPECT_GE(labels.size(), notch == 0 ? 10u : 1u) << "notch " << notch;
    view.ZoomAt(*world, widget, widget, true, QPointF(900, 500), std::pow(1.25, 3));
  }
}

class MouseTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFmMain> StartedForm() {
    FormSettings settings;
    settings.seed = 99;
    settings.logPath = dir.File("Srag.log");
    settings.saveDir = dir.Path().string();
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    wintest::TypeInto(*form->Edit1, "4");
    wintest::TypeInto(*form->Edit2, "5");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->BtnPauseClick();
    form->StepKey();
    return form;
  }
  QPoint CentreOf(const TFmMain& form, Cell cell) const {
    return {(cell.second - 1) * form.Sim().CellW + form.Sim().CellW / 2,
            (cell.first - 1) * form.Sim().CellH + form.Sim().CellH / 2};
  }
  wintest::TempDir dir;
};

TEST_F(MouseTest, OverACellTheTooltipNamesItAndLeavingTheMapTakesItAway) {
  auto form = StartedForm();
  EXPECT_TRUE(form->TipLines().isEmpty());
  QTest::mouseMove(form->ImScene, CentreOf(*form, {3, 4}));
  ASSERT_FALSE(form->TipLines().isEmpty());
  EXPECT_THAT(form->TipLines().front().toStdString(), HasSubstr("Строка 3, столбец 4"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(form->ImScene, &leave);
  EXPECT_TRUE(form->TipLines().isEmpty());
}

TEST_F(MouseTest, AClickOutlinesTheStateAndTheNextClickTakesItAwayOrMovesIt) {
  auto form = StartedForm();
  const Cell first = StateOf(form->Sim(), {1, 1});
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, CentreOf(*form, {1, 1}));
  EXPECT_EQ(form->Outlined(), first);
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, CentreOf(*form, {1, 1}));
  EXPECT_EQ(form->Outlined(), std::nullopt);
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, CentreOf(*form, {1, 1}));
  Cell other{4, 5};
  if (StateOf(form->Sim(), other) == first) other = {1, 1};
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, CentreOf(*form, other));
  EXPECT_EQ(form->Outlined(), StateOf(form->Sim(), other));
  // Below the map, in the margin: no state.
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier,
                    QPoint(2, form->ImScene->height() - 1));
  if (form->Sim().CellH * 4 < form->ImScene->height()) {
    EXPECT_EQ(form->Outlined(), std::nullopt);
  }
}

TEST_F(MouseTest, ZoomedAndPannedTheTooltipAndAClickFindTheCityUnderThePointerAndADragIsNoClick) {
  auto form = StartedForm();
  const World before = form->Sim();
  for (const bool clear : {false, true}) {
    if (clear) QTest::keyClick(form.get(), Qt::Key_V);
    const QPoint at(form->ImScene->width() / 3, form->ImScene->height() / 3);
    for (int k = 0; k < 4; ++k) {
      QWheelEvent wheel(QPointF(at), form->ImScene->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(form->ImScene, &wheel);
    }
    EXPECT_GT(form->View().Zoom(), 2.0);
    // A drag pans, and outlines nothing.
    const std::optional<Cell> outlined = form->Outlined();
    QTest::mousePress(form->ImScene, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(form->ImScene, at + QPoint(-60, -40));
    QTest::mouseRelease(form->ImScene, Qt::LeftButton, Qt::NoModifier, at + QPoint(-60, -40));
    EXPECT_EQ(form->Outlined(), outlined) << "a drag is no click";
    QTest::mouseMove(form->ImScene, at);
    const auto cell = form->CellUnder(at);
    ASSERT_TRUE(cell.has_value());
    EXPECT_TRUE(form->CellOnScreen(*cell).contains(QPointF(at)));
    ASSERT_FALSE(form->TipLines().isEmpty());
    EXPECT_THAT(form->TipLines().front().toStdString(),
                HasSubstr("Строка " + std::to_string(cell->first) + ", столбец " + std::to_string(cell->second)));
    QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(form->Outlined(), StateOf(form->Sim(), *cell) == outlined ? std::nullopt
                                                                         : std::optional<Cell>(StateOf(form->Sim(), *cell)));
    QTest::keyClick(form.get(), Qt::Key_0);
    EXPECT_TRUE(form->View().Fitted());
  }
  EXPECT_EQ(form->Sim().TicksDone, before.TicksDone) << "looking runs no tick";
}

TEST_F(MouseTest, TheWindowsClearViewOfALargeMapReportsLegibleLabelsAndTheBoxLeavesTheCornersVisible) {
  FormSettings settings;
  settings.seed = 4242;
  settings.logPath = dir.File("Srag.log");
  settings.saveDir = dir.Path().string();
  auto form = std::make_unique<TFmMain>(settings);
  form->show();
  wintest::TypeInto(*form->Edit1, "200");
  wintest::TypeInto(*form->Edit2, "200");
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  form->BtnPauseClick();
  for (int k = 0; k < 5; ++k) form->StepKey();
  QTest::keyClick(form.get(), Qt::Key_V);
  ASSERT_TRUE(form->ClearView());
  const QTransform toWidget = form->View().Transform(form->Sim(), form->ImScene->size(),
                                                     QSize(form->Picture()->Width(), form->Picture()->Height()), true);
  const QRect map = toWidget.mapRect(QRectF(0, 0, 200.0 * form->Sim().CellW, 200.0 * form->Sim().CellH)).toAlignedRect();
  ASSERT_GE(form->ClearLabels().size(), static_cast<std::size_t>(kNamedStates) / 2);
  ExpectLegible(form->Sim(), form->ClearLabels(), map);
  // Shown: the corner cities of the map are under nothing the window adds, the information box being on.
  ASSERT_TRUE(form->InfoShown());
  QApplication::processEvents();
  const QImage shown = form->ImScene->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QPoint corner : {map.topLeft() + QPoint(1, 1), map.topRight() + QPoint(-1, 1),
                              map.bottomLeft() + QPoint(1, -1), map.bottomRight() + QPoint(-1, -1)}) {
    EXPECT_EQ(shown.pixel(corner), form->ClearPicture().pixel(corner)) << corner.x() << "," << corner.y();
  }
}

}  // namespace
