#pragma once
// What the window draws from the world over the designed picture: the city
// under the mouse, a state's outline and the clear view.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include "world/World.h"

namespace virmal {

using Cell = std::pair<int32_t, int32_t>;  // row, column

// The map city under a point of the picture, if any.
std::optional<Cell> CellAt(const World& world, QPoint picturePoint);

// The tooltip of a city: where it is, its state and its stocks.
QStringList CityTip(const World& world, Cell cell);

// The root capital of a city's state.
Cell StateOf(const World& world, Cell cell);
// Whether a state with this root capital is still on the map.
bool StateStands(const World& world, Cell capital);

// The border of the state whose root capital is `capital`, in picture pixels
// scaled by `scaleX` and `scaleY` to the painter's.
void PaintStateOutline(QPainter& painter, const World& world, Cell capital, double scaleX, double scaleY);
// The same through a transform from the designed picture's pixels to the painter's.
void PaintStateOutline(QPainter& painter, const World& world, Cell capital, const QTransform& toPainter);

// A state's name as the clear view shows it, and where.
struct ClearLabel {
  Cell capital;
  QRect box;
  QString text;
};

// The clear view in a `width` x `height` picture: every city a solid square
// cell placed by `toImage` (from the designed picture's pixels), borders
// between states, a mark on each capital, the margins in one flat colour, and
// the names of the largest states (and of any state drawn large enough) in a
// readable size: no two labels overlap and none leaves the map; a label that
// cannot be placed is cut short or left out. Returns the labels, the largest
// state first.
std::vector<ClearLabel> RenderClearView(const World& world, const QTransform& toImage, int32_t width, int32_t height,
                                        QImage& out);
// The whole map fitted into the picture, centred. Returns the capitals it named.
std::vector<Cell> RenderClearView(const World& world, int32_t width, int32_t height, QImage& out);

// How many states the clear view names at least, where their labels fit.
inline constexpr int kNamedStates = 20;

}  // namespace virmal
