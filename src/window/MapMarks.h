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

// The clear view, `width` x `height` like the designed picture: every city a
// solid cell, borders between states, a mark on each capital, the names of
// the largest states in a readable size, the margins filled.
// Returns the capitals it named, the largest first.
std::vector<Cell> RenderClearView(const World& world, int32_t width, int32_t height, QImage& out);

// How many states the clear view names.
inline constexpr int kNamedStates = 20;

}  // namespace virmal
