#include "Tovra/Kit/Font.h"

#include "Tovra/Model/Preferences.h"

#include <QFontDatabase>

namespace tovra {

namespace {

constexpr auto interfaceFamily = "Inter";
constexpr auto monospacedFamily = "JetBrains Mono";

double currentScale = 1;

QFont makeFont(const QString &family, double pixels, QFont::Weight weight, Font::Design design)
{
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    if (design == Font::Design::monospaced) {
        font.setStyleHint(QFont::Monospace);
        // Code fonts draw "!=" and "->" as one sign, which misrepresents data.
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    return font;
}

double baseSize(TextStyle style)
{
    constexpr double sizes[] = {26, 22, 17, 15, 13, 13, 12, 11, 10};
    return sizes[int(style)];
}

} // namespace

QFont Font::k(double size, QFont::Weight weight, Design design)
{
    return makeFont(design == Design::monospaced ? monospacedFamily : interfaceFamily, size * currentScale, weight,
                    design);
}

QFont Font::kStyle(TextStyle style, Design design)
{
    return k(baseSize(style), style == TextStyle::headline ? QFont::DemiBold : QFont::Normal, design);
}

QFont Font::kStyle(TextStyle style, QFont::Weight weight)
{
    return k(baseSize(style), weight);
}

double Font::textScale()
{
    return currentScale;
}

void Font::load()
{
    const double stored = Settings::shared().get(Preferences::appTextScale);
    currentScale = stored > 0 ? stored : 1;
}

int scaled(double pixels)
{
    return qRound(pixels * currentScale);
}

QStringList EditorFont::families()
{
    QStringList offered{Preferences::editorFontFamily.fallback()};
    const QStringList installed = QFontDatabase::families();
    for (const char *family : {"Menlo", "Monaco", "JetBrains Mono", "Fira Code", "Source Code Pro", "Cascadia Code",
                               "IBM Plex Mono", "Hack", "Courier New"}) {
        if (installed.contains(family))
            offered << family;
    }
    return offered;
}

QFont EditorFont::current()
{
    const QString chosen = Settings::shared().get(Preferences::editorFontFamily);
    const bool usable = chosen != Preferences::editorFontFamily.fallback() && QFontDatabase::hasFamily(chosen);
    return makeFont(usable ? chosen : monospacedFamily, size(), QFont::Normal, Font::Design::monospaced);
}

double EditorFont::size()
{
    const double stored = Settings::shared().get(Preferences::editorFontSize);
    return stored > 0 ? stored : Preferences::editorFontSize.fallback();
}

void EditorZoom::step(double delta)
{
    Settings::shared().set(Preferences::editorFontSize, std::clamp(EditorFont::size() + delta, 9.0, 30.0));
}

void EditorZoom::reset()
{
    Settings::shared().set(Preferences::editorFontSize, Preferences::editorFontSize.fallback());
}

} // namespace tovra
