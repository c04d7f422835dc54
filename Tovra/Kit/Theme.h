#pragma once

#include "Tovra/Kit/Font.h"
#include "Tovra/Kit/Palette.h"

#include <QObject>

namespace tovra {

/// Applies the look settings to the whole application, and again, in place, whenever one of them changes.
///
/// A widget that asks `Palette` and `Font` while painting needs nothing more: it is repainted. One that keeps a
/// font, a colour or a scaled length sets it through `follow`.
class Theme : public QObject
{
    Q_OBJECT

public:
    /// Call once, after the application object exists and before any widget does.
    static void install();
    static Theme &shared();

    /// Calls `refresh` now and after every change of appearance, accent, text scale, editor font, grid density
    /// or stripes, for as long as `context` lives.
    static void follow(const QObject *context, const std::function<void()> &refresh);

    /// Reads the settings and applies them.
    void apply();

signals:
    void changed();

private:
    Theme();

    bool m_systemIsDark;
};

enum class GridDensity { compact, regular, comfortable };

constexpr auto enumCases(GridDensity)
{
    using enum GridDensity;
    return std::to_array<EnumCase<GridDensity>>({{compact, "Compact", "Compact"},
                                                 {regular, "Regular", "Regular"},
                                                 {comfortable, "Comfortable", "Comfortable"}});
}

GridDensity currentGridDensity();

/// Lengths that screens share. Everything else sits on a grid of 4 pixels.
namespace Metrics {

inline constexpr int controlRadius = 6;
inline constexpr int cardRadius = 10;
inline constexpr int wellRadius = 8;
inline constexpr int windowRadius = 12;

/// Buttons, fields and pickers.
int controlHeight();
/// Toolbars and the headers of panes.
int barHeight();
/// A symbol beside body text.
int symbolSize();

} // namespace Metrics

} // namespace tovra
