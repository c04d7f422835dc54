#include "Tovra/Kit/Theme.h"

#include "Tovra/Kit/FocusKeeper.h"
#include "Tovra/Kit/Style.h"
#include "TovraCore/Platform/DesktopAppearance.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace tovra {

namespace {

Theme *installed = nullptr;

bool isLookSetting(const QString &name)
{
    using namespace Preferences;
    return QStringList{appearance.name,     accentColor.name, appTextScale.name, editorFontFamily.name,
                       editorFontSize.name, gridDensity.name, gridStripes.name}
        .contains(name);
}

QPalette widgetPalette()
{
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, Palette::base()},
        {QPalette::Base, Palette::base()},
        {QPalette::AlternateBase, blended(Palette::base(), Palette::stripe())},
        {QPalette::Button, Palette::control()},
        {QPalette::ToolTipBase, Palette::floating()},
        {QPalette::ToolTipText, Palette::text()},
        {QPalette::PlaceholderText, Palette::tertiary()},
        {QPalette::Highlight, blended(Palette::base(), faded(Palette::accent(), 0.32))},
        {QPalette::HighlightedText, Palette::text()},
        {QPalette::Link, Palette::accent()},
        {QPalette::LinkVisited, Palette::accent()},
    };
    QPalette palette(Palette::control(), Palette::base());
    for (const auto &[role, color] : roles)
        palette.setColor(role, color);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, Palette::text());
        palette.setColor(QPalette::Disabled, role, Palette::tertiary());
    }
    return palette;
}

} // namespace

// Qt cannot name the desktop's colour scheme, but the palette it starts with gives it away.
Theme::Theme() : QObject(qApp), m_systemIsDark(QApplication::palette().color(QPalette::Window).lightness() < 128)
{
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &name) {
        if (isLookSetting(name))
            apply();
    });
}

void Theme::install()
{
    installed = new Theme;
    QApplication::setStyle(new Style);
    FocusKeeper::install();
    installed->apply();
    // The desktop's own setting, when it has one, says more than the palette it started us with.
    DesktopAppearance::ask(installed, [](std::optional<bool> prefersDark) {
        if (prefersDark && *prefersDark != installed->m_systemIsDark) {
            installed->m_systemIsDark = *prefersDark;
            installed->apply();
        }
    });
}

Theme &Theme::shared()
{
    return *installed;
}

void Theme::follow(const QObject *context, const std::function<void()> &refresh)
{
    refresh();
    connect(installed, &Theme::changed, context, refresh);
}

void Theme::apply()
{
    Palette::load(m_systemIsDark);
    Font::load();

    const QPalette palette = widgetPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    QApplication::setFont(Font::kStyle(TextStyle::body));
    QToolTip::setFont(Font::kStyle(TextStyle::callout));

    emit changed();
    for (QWidget *widget : QApplication::allWidgets()) {
        widget->updateGeometry();
        widget->update();
    }
}

GridDensity currentGridDensity()
{
    return fromRawValue<GridDensity>(Settings::shared().get(Preferences::gridDensity)).value_or(GridDensity::regular);
}

int Metrics::controlHeight()
{
    return scaled(28);
}

int Metrics::barHeight()
{
    return controlHeight() + 12;
}

int Metrics::symbolSize()
{
    return scaled(14);
}

} // namespace tovra
