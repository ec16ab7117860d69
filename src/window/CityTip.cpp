/*
 * Finds the cell under a point of the map picture, looks up the state a city belongs to, and
 * writes the lines that describe a city. Cells are pairs of row and column counted from 1. CellAt
 * answers none for a point off the map, so what it does return can go on to StateOf and CityTip,
 * which index the world unchecked.
 */
#include "window/MapMarks.h"
#include "window/Texts.h"

namespace virmal {

// With cells 20 wide, x = 39 gives column 2 and x = 40 column 3. Negative points are refused
// first: -5 / 20 rounds to 0 and would pass for column 1.
std::optional<Cell> CellAt(const World& world, QPoint at) {
  if (world.N <= 0 || world.CellW <= 0 || world.CellH <= 0 || at.x() < 0 || at.y() < 0) return std::nullopt;
  const int32_t col = at.x() / world.CellW + 1;
  const int32_t row = at.y() / world.CellH + 1;
  if (row > world.N || col > world.M) return std::nullopt;
  return Cell{row, col};
}

Cell StateOf(const World& world, Cell cell) {
  const Gostvo& city = world.City(cell.first, cell.second);
  return {city.CapRow, city.CapCol};
}

// A capital noted earlier may since have fallen, so its city must still be marked as one and name
// itself as its own capital.
bool StateStands(const World& world, Cell capital) {
  const auto [row, col] = capital;
  if (row < 1 || row > world.N || col < 1 || col > world.M) return false;
  const Gostvo& city = world.City(row, col);
  return city.IsCapital && city.CapRow == row && city.CapCol == col;
}

QStringList CityTip(const World& world, Cell cell) {
  const auto [row, col] = cell;
  const Gostvo& city = world.City(row, col);
  const Cell capital = StateOf(world, cell);
  // A capital off the map leaves root null: the name becomes a dash and the size 0.
  const bool inMap = capital.first >= 1 && capital.first <= world.N && capital.second >= 1 && capital.second <= world.M;
  const Gostvo* root = inMap ? &world.City(capital.first, capital.second) : nullptr;
  QStringList lines;
  // Name and mark go in through one arg call, so a "%1" inside the name is not filled in.
  lines << QStringLiteral(u"Строка %1, столбец %2: %3%4")
               .arg(row)
               .arg(col)
               .arg(NameText(city.Name), city.IsCapital ? QStringLiteral(u" (столица)") : QString());
  if (!city.IsCapital) {
    lines << QStringLiteral(u"Столица: %1, строка %2, столбец %3")
                 .arg(root ? NameText(root->Name) : QStringLiteral(u"—"))
                 .arg(capital.first)
                 .arg(capital.second);
  }
  lines << QStringLiteral(u"Воины %1 · золото %2 · еда %3").arg(city.Warriors).arg(city.Gold).arg(city.Food);
  lines << QStringLiteral(u"Крепость %1 · налог %2 %").arg(city.Fortress).arg(city.TaxRate);
  lines << QStringLiteral(u"Доход: золото %1, еда %2").arg(city.GoldRate).arg(city.FoodRate);
  // A negative size would turn huge as an unsigned number, hence the 0.
  lines << QStringLiteral(u"Государство: ") +
               Counted(static_cast<uint64_t>(root && root->Size > 0 ? root->Size : 0), u"город", u"города",
                       u"городов");
  return lines;
}

}  // namespace virmal
