#include "Tovra/Kit/Palette.h"

namespace tovra {

namespace {

// Each reads at 4.5:1 or better as text on every surface of its appearance, selected rows included.
constexpr Palette::Accent accentTable[] = {
    {"teal", "Teal", 0x0C6F62, 0x1DC4A7, 0x1FB89C},         {"blue", "Blue", 0x1B5DCB, 0x84B1F9, 0x5D9AFF},
    {"purple", "Purple", 0x7733EC, 0xBEA4F0, 0xAD8BFA},     {"pink", "Pink", 0xB52467, 0xF092BD, 0xF06BA8},
    {"orange", "Orange", 0xA6450A, 0xF29A56, 0xF5984F},     {"green", "Green", 0x2A702D, 0x70C173, 0x5CC060},
    {"graphite", "Graphite", 0x4B5563, 0xACB2BB, 0xA8B0BC},
};

struct TagColor
{
    ColorTag tag;
    QRgb light, dark;
};

constexpr TagColor tagTable[] = {
    {ColorTag::blue, 0x1555E2, 0x82B3FA},   {ColorTag::orange, 0x9E4807, 0xF59B4C},
    {ColorTag::purple, 0x7536E6, 0xBDA2F7}, {ColorTag::green, 0x187036, 0x57C674},
    {ColorTag::pink, 0xB3286A, 0xF392C2},   {ColorTag::teal, 0x0A6E66, 0x2CC5B2},
    {ColorTag::yellow, 0x7D5C00, 0xE6C144}, {ColorTag::red, 0xBD2026, 0xF69693},
    {ColorTag::gray, 0x5C626E, 0xACB1BC},
};

struct
{
    AppAppearance mode = AppAppearance::system;
    bool dark = false;
    Palette::Accent accent = accentTable[0];
} current;

template <class T>
T pick(T light, T midnight, T black)
{
    if (!current.dark)
        return light;
    return current.mode == AppAppearance::black ? black : midnight;
}

/// Black on light surfaces and white on dark ones, at the given opacities.
QColor veil(double light, double midnight, double black)
{
    return faded(current.dark ? Qt::white : Qt::black, pick(light, midnight, black));
}

} // namespace

// clang-format off
QColor Palette::base() { return pick<QRgb>(0xFFFFFF, 0x1A1A1A, 0x000000); }
QColor Palette::panel() { return pick<QRgb>(0xF6F7F8, 0x1F1F1F, 0x000000); }
QColor Palette::elevated() { return pick<QRgb>(0xFFFFFF, 0x252525, 0x121212); }
QColor Palette::floating() { return pick<QRgb>(0xFFFFFF, 0x282828, 0x161616); }
QColor Palette::field() { return pick<QRgb>(0xFFFFFF, 0x161616, 0x0C0C0C); }
QColor Palette::control() { return pick<QRgb>(0xFFFFFF, 0x2E2E2E, 0x1C1C1C); }
QColor Palette::text() { return pick<QRgb>(0x1B1F24, 0xE4E5E7, 0xE8E9EB); }
QColor Palette::secondary() { return pick<QRgb>(0x4D545D, 0xB8BBC0, 0xB0B4B9); }
QColor Palette::tertiary() { return pick<QRgb>(0x5B626A, 0xAEB0B4, 0x9EA1A6); }
QColor Palette::danger() { return pick<QRgb>(0xBD212B, 0xF7968F, 0xF57D75); }
QColor Palette::warning() { return pick<QRgb>(0x8C5300, 0xE8B04B, 0xE8B04B); }
QColor Palette::success() { return pick<QRgb>(0x177031, 0x57C674, 0x4CC26B); }
QColor Palette::keyword() { return pick<QRgb>(0x7631EC, 0xC0A4F2, 0xB392F0); }
QColor Palette::function() { return pick<QRgb>(0x0C6E62, 0x3DD6B8, 0x3DD6B8); }
QColor Palette::string() { return pick<QRgb>(0x9E4908, 0xE8A55A, 0xE8A55A); }
QColor Palette::number() { return pick<QRgb>(0x03679E, 0x7DD3FC, 0x7DD3FC); }
QColor Palette::identifier() { return pick<QRgb>(0x0D6982, 0x67E8F9, 0x67E8F9); }
QColor Palette::comment() { return pick<QRgb>(0x5B616A, 0xAEB2B7, 0x9CA1A7); }

QColor Palette::line() { return veil(0.09, 0.07, 0.10); }
QColor Palette::border() { return veil(0.15, 0.12, 0.16); }
QColor Palette::gridLines() { return veil(0.06, 0.06, 0.09); }
QColor Palette::stripe() { return veil(0.02, 0.018, 0.035); }
QColor Palette::hover() { return veil(0.05, 0.05, 0.07); }
QColor Palette::fill() { return veil(0.07, 0.08, 0.11); }
// clang-format on

QColor Palette::accent()
{
    return pick(current.accent.light, current.accent.dark, current.accent.black);
}

QColor Palette::onAccent()
{
    return pick<QRgb>(0xFFFFFF, 0x0B0F0E, 0x000000);
}

QColor Palette::selection()
{
    return faded(accent(), pick(0.14, 0.16, 0.18));
}

QColor Palette::color(ColorTag tag)
{
    const auto *row = std::ranges::find(tagTable, tag, &TagColor::tag);
    if (row == std::end(tagTable))
        return accent();
    return current.dark ? row->dark : row->light;
}

Ink Palette::ink(ColorTag tag)
{
    return [tag] { return color(tag); };
}

QColor Palette::series(int index)
{
    const size_t position = size_t(index) % (std::size(tagTable) + 1);
    return position == 0 ? accent() : color(tagTable[position - 1].tag);
}

QColor Palette::adaptive(const QColor &light, const QColor &midnight, const QColor &black)
{
    return pick(light, midnight, black);
}

std::span<const Palette::Accent> Palette::accents()
{
    return accentTable;
}

AppAppearance Palette::mode()
{
    return current.mode;
}

void Palette::setMode(AppAppearance appearance)
{
    Settings::shared().set(Preferences::appearance, rawValue(appearance));
}

bool Palette::isDarkNow()
{
    return current.dark;
}

void Palette::load(bool systemIsDark)
{
    current.mode =
        fromRawValue<AppAppearance>(Settings::shared().get(Preferences::appearance)).value_or(AppAppearance::system);
    current.dark = current.mode == AppAppearance::system ? systemIsDark : current.mode != AppAppearance::light;

    const QString id = Settings::shared().get(Preferences::accentColor);
    const auto *row = std::ranges::find_if(accentTable, [&](const Accent &accent) { return id == accent.id; });
    current.accent = row == std::end(accentTable) ? accentTable[0] : *row;
}

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor blended(const QColor &ground, const QColor &tint)
{
    const auto mix = [share = tint.alphaF()](float under, float over) { return under + (over - under) * share; };
    return QColor::fromRgbF(mix(ground.redF(), tint.redF()), mix(ground.greenF(), tint.greenF()),
                            mix(ground.blueF(), tint.blueF()));
}

} // namespace tovra
