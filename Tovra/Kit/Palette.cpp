#include "Tovra/Kit/Palette.h"

namespace tovra {

namespace {

constexpr Palette::Accent accentTable[] = {
    {"teal", "Teal", 0x0F8A7A, 0x19A88E, 0x1FB89C},         {"blue", "Blue", 0x1D63D8, 0x4C8DF6, 0x5A98FF},
    {"purple", "Purple", 0x7C3AED, 0x9F7AEA, 0xAD8BFA},     {"pink", "Pink", 0xC0266D, 0xE85A9B, 0xF06BA8},
    {"orange", "Orange", 0xC2510C, 0xF08A3C, 0xF5984F},     {"green", "Green", 0x2F7D32, 0x4CAF50, 0x5CC060},
    {"graphite", "Graphite", 0x4B5563, 0x9CA3AF, 0xA8B0BC},
};

struct TagColor
{
    ColorTag tag;
    QRgb light, dark;
};

constexpr TagColor tagTable[] = {
    {ColorTag::blue, 0x2563EB, 0x5B9BF8},   {ColorTag::orange, 0xD9630A, 0xF59A4A},
    {ColorTag::purple, 0x8046E8, 0xAC8BF5}, {ColorTag::green, 0x1F9246, 0x4CC26B},
    {ColorTag::pink, 0xD02F7B, 0xF072B0},   {ColorTag::teal, 0x0D9488, 0x2CC3B0},
    {ColorTag::yellow, 0xB58500, 0xE6C144}, {ColorTag::red, 0xDC2F36, 0xF2635F},
    {ColorTag::gray, 0x6B7280, 0x9CA3AF},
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
QColor Palette::secondary() { return pick<QRgb>(0x5C646E, 0x9FA3A9, 0x9DA1A7); }
QColor Palette::tertiary() { return pick<QRgb>(0x878E98, 0x74787E, 0x70747A); }
QColor Palette::danger() { return pick<QRgb>(0xD1242F, 0xF47067, 0xF47067); }
QColor Palette::warning() { return pick<QRgb>(0xB26A00, 0xE8B04B, 0xE8B04B); }
QColor Palette::success() { return pick<QRgb>(0x1A7F37, 0x4CC26B, 0x4CC26B); }
QColor Palette::keyword() { return pick<QRgb>(0x7C3AED, 0xB392F0, 0xB392F0); }
QColor Palette::function() { return pick<QRgb>(0x0F8A7A, 0x3DD6B8, 0x3DD6B8); }
QColor Palette::string() { return pick<QRgb>(0xB45309, 0xE8A55A, 0xE8A55A); }
QColor Palette::number() { return pick<QRgb>(0x0369A1, 0x7DD3FC, 0x7DD3FC); }
QColor Palette::identifier() { return pick<QRgb>(0x0E7490, 0x67E8F9, 0x67E8F9); }
QColor Palette::comment() { return pick<QRgb>(0x7D858F, 0x7C828A, 0x7C828A); }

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
