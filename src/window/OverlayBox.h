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

// Where PaintTextBox would put the box, without drawing it.
QRect TextBoxRect(const QRect& area, const QStringList& lines, Place place, QPoint point = {});

// Two columns, the keys and what they do, under a title, in the middle of `area`.
void PaintKeyTable(QPainter& painter, const QRect& area, const QString& title,
                   const std::vector<std::pair<QString, QString>>& rows);

}  // namespace virmal
