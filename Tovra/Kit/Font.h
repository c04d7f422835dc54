#pragma once

#include <QFont>
#include <QStringList>

namespace tovra {

/// From 26 pixels down to 10 at text scale 1. `body` and `headline` (semibold) are 13, `callout` is 12.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, caption };

/// The interface's fonts. They grow with the text scale, so ask again when the theme changes (`Theme::follow`).
namespace Font {

enum class Design { standard, monospaced };

QFont k(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);
QFont kStyle(TextStyle style, Design design = Design::standard);
QFont kStyle(TextStyle style, QFont::Weight weight);

double textScale();
/// Reads the text scale again. `Theme` calls it whenever it changes.
void load();

} // namespace Font

/// A length that must grow with the text it holds.
int scaled(double pixels);

/// The font of SQL and cells.
namespace EditorFont {

/// "System Mono", then the well-known code fonts that are installed.
QStringList families();
/// The chosen family at the chosen size. Reads the settings, so keep the result while painting.
QFont current();
double size();

} // namespace EditorFont

namespace EditorZoom {

/// Changes the editor's font size, within 9 to 30.
void step(double delta);
void reset();

} // namespace EditorZoom

} // namespace tovra
