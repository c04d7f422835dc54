#pragma once

#include "Tovra/Model/Preferences.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <QColor>

#include <functional>
#include <span>

namespace tovra {

enum class AppAppearance { system, light, dark, black };

struct AppearanceCase
{
    AppAppearance value;
    const char *raw;
    const char *label;
    const char *symbol;
};

constexpr auto enumCases(AppAppearance)
{
    using enum AppAppearance;
    return std::to_array<AppearanceCase>({
        {system, "system", "Match System", "circle.lefthalf.filled"},
        {light, "light", "Light", "sun.max"},
        {dark, "dark", "Dark (Graphite)", "moon"},
        {black, "black", "True Black", "moon.stars.fill"},
    });
}

/// A colour that follows the theme, such as `Palette::secondary`. Keep the ink and ask it when painting.
using Ink = std::function<QColor()>;

/// The colours of the current appearance and accent. Cheap enough to ask per cell. Main thread only.
namespace Palette {

QColor base();     ///< windows and main content
QColor panel();    ///< sidebars and bars
QColor elevated(); ///< cards
QColor floating(); ///< menus, popovers and toasts
QColor field();    ///< inside text fields
QColor control();  ///< the face of buttons and pickers

// Translucent, so they suit any surface.
QColor line();      ///< separators and card borders
QColor border();    ///< the outline of controls
QColor gridLines(); ///< between cells
QColor stripe();    ///< every other row
QColor hover();     ///< under the pointer
QColor fill();      ///< tracks, neutral badges, pressed things
QColor selection(); ///< selected rows and cells

QColor text();
QColor secondary();
QColor tertiary();

QColor accent();
QColor onAccent(); ///< text on a fill of `accent`
QColor danger();
QColor warning();
QColor success();

// SQL
QColor keyword();
QColor function();
QColor string();
QColor number();
QColor identifier();
QColor comment();

/// The accent for `ColorTag::none`, a colour of its own for any other tag.
QColor color(ColorTag tag);
Ink ink(ColorTag tag);
/// Colours that are told apart easily, for the series of a chart. Starts again after the last.
QColor series(int index);

/// The colour for the current appearance: `midnight` is for graphite, `black` for true black.
QColor adaptive(const QColor &light, const QColor &midnight, const QColor &black);

struct Accent
{
    const char *id;
    const char *name;
    QRgb light, dark, black;
};
std::span<const Accent> accents();

AppAppearance mode();
/// Stores the appearance, which takes effect at once.
void setMode(AppAppearance appearance);
bool isDarkNow();

/// Reads the settings again. `Theme` calls it whenever they change.
void load(bool systemIsDark);

} // namespace Palette

/// `color` at a fraction of its opacity.
QColor faded(QColor color, double opacity);
/// The opaque colour that `tint` gives when laid over `ground`.
QColor blended(const QColor &ground, const QColor &tint);

} // namespace tovra
