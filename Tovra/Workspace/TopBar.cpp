#include "Tovra/Workspace/TopBar.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Workspace/ActivityRail.h"
#include "Tovra/Workspace/TabStrip.h"

namespace tovra {

namespace {

QColor tint(const ConnectionProfile &profile, double strength)
{
    const ColorTag tag = profile.effectiveColor();
    if (tag == ColorTag::none || !Settings::shared().get(Preferences::tintWindowByEnvironment))
        return Qt::transparent;
    const bool isProduction = profile.environment == ConnectionEnvironment::production;
    return faded(Palette::color(tag), strength * (isProduction ? 0.16 : 0.07));
}

Button *paneButton(const char *symbol, const UIText &toolTip, const SettingKey<bool> &shown)
{
    Button *button = iconButton(symbol, toolTip)->onClick([&shown] { Settings::shared().toggle(shown); });
    const auto light = [button, &shown] { button->setInk(Settings::shared().get(shown) ? Palette::text : Ink()); };
    Settings::shared().watch(shown, button, light);
    light();
    return button;
}

} // namespace

TopBar::TopBar(AppModel &app) : m_environment(new EnvironmentPill({}, true))
{
    setObjectName("topBar");
    Button *sidebar = paneButton("sidebar.left", "Show or hide the database pane (⌥⌘S)", Preferences::showSidebar);
    Button *inspector = paneButton("sidebar.right", "Show or hide the row inspector (⌥⌘I)", Preferences::showInspector);
    Button *add = iconButton("plus", "New Query Tab (⌘T)")->onClick([] { emit AppEvents::shared().openQuery({}); });
    Button *search =
        iconButton("magnifyingglass", "Open Anything (⌘P)")->onClick([] { emit AppEvents::shared().quickOpen(); });

    auto *strip = new TabStrip(app);
    Row{
        withWidth(Row{aligned(named(sidebar, "toggleSidebar"), Qt::AlignCenter)}.widget(), ActivityRail::narrowWidth),
        gap(4),
        strip,
        strip->allTabs(),
        named(add, "newQuery"),
        stretch,
        gap(12),
        m_environment,
        gap(6),
        named(search, "quickOpen"),
        named(inspector, "toggleInspector"),
    }
        .spacing(2)
        .margins(0, 2, 8, 7)
        .attachTo(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Settings::shared().watch(Preferences::tintWindowByEnvironment, this, [this] { update(); });
}

void TopBar::setProfile(const ConnectionProfile &profile)
{
    // Only the tint of the connection shows; a switch between connections of one tint leaves the bar as it is.
    const bool tinted = tint(profile, 1) != tint(m_profile, 1) || tint(profile, 2.5) != tint(m_profile, 2.5);
    m_profile = profile;
    m_environment->setProfile(profile);
    if (tinted)
        update();
}

QColor TopBar::background(const ConnectionProfile &profile)
{
    return blended(Palette::panel(), tint(profile, 1));
}

void TopBar::paintEvent(QPaintEvent *)
{
    const QColor edge = tint(m_profile, 2.5);
    QPainter painter(this);
    painter.fillRect(rect(), background(m_profile));
    painter.fillRect(0, height() - 1, width(), 1, edge.alpha() > 0 ? edge : Palette::line());
}

} // namespace tovra
