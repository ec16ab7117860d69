#pragma once
// Boxes of text drawn over the shown map: light text on a dark, slightly
// see-through ground, readable over any colour of the map.
#include <utility>
#include <vector>

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QStringList>

namespace virmal {

QFont OverlayFont();

enum class Place { TopRight, Center, NearPoint };

// Draws `lines` in a box placed in `area` (beside `point` for NearPoint,
// kept inside `area`); returns where the box went.
QRect PaintTextBox(QPainter& painter, const QRect& area, const QStringList& lines, Place place, QPoint point = {});

// Draws `lines` beside `avoid` (a city the pointer is over), never over it,
// level with `pointer` where it can be; kept inside `area`. Returns the box.
QRect PaintTextBoxBeside(QPainter& painter, const QRect& area, const QStringList& lines, const QRect& avoid,
                         QPoint pointer);
QRect TextBoxBesideRect(const QRect& area, const QStringList& lines, const QRect& avoid, QPoint pointer);

// Where PaintTextBox would put the box, without drawing it.
QRect TextBoxRect(const QRect& area, const QStringList& lines, Place place, QPoint point = {});

// Two columns, the keys and what they do, under a title, in the middle of
// `area`, on an opaque ground: nothing under it shows through.
void PaintKeyTable(QPainter& painter, const QRect& area, const QString& title,
                   const std::vector<std::pair<QString, QString>>& rows);

}  // namespace virmal
