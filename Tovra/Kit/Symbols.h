#pragma once

#include "Tovra/Kit/Palette.h"

#include <QIcon>

/// Icons by name, such as "tablecells". To add one, add a line to symbols.txt. An unknown name draws a circle and
/// logs a warning, which fails a test.
namespace tovra::Symbols {

/// Draws the symbol, `size` pixels wide, in the middle of `area`, sharp at the painter's pixel density.
/// Without a size it is as large as suits body text.
void paint(QPainter &painter, const QString &name, const QRect &area, const QColor &color, int size = 0);

/// For menus and Qt's own item views. It follows the theme.
QIcon icon(const QString &name, Ink ink = Palette::secondary);

/// The application's own icon, in its own colours.
QIcon appIcon();

} // namespace tovra::Symbols
