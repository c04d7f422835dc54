#include "Tovra/Workspace/TopBar.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Workspace/ActivityRail.h"
#include "Tovra/Workspace/TabStrip.h"

namespace tovra {

namespace {

Button *paneButton(const char *symbol, const UIText &toolTip, const SettingKey<bool> &shown)
{
    Button *button = iconButton(symbol, toolTip)->onClick([&shown] { Settings::shared().toggle(shown); });
    const auto light = [button, &shown] { button->setInk(Settings::shared().get(shown) ? Palette::text : Ink()); };
    Settings::shared().watch(shown, button, light);
    light();
    return button;
}

} // namespace

TopBar::TopBar(AppModel &app) : m_environment(new EnvironmentPill)
{
    setObjectName("topBar");
    Button *sidebar = paneButton("sidebar.left", "Show or hide the database pane (⌃⌘S)", Preferences::showSidebar);
    Button *inspector = paneButton("sidebar.right", "Show or hide the row inspector (⌥⌘I)", Preferences::showInspector);
    Button *add = iconButton("plus", "New Query Tab (⌘T)")->onClick([] { emit AppEvents::shared().openQuery({}); });
    Button *search =
        iconButton("magnifyingglass", "Open Anything (⌘P)")->onClick([] { emit AppEvents::shared().quickOpen(); });

    Row{
        withWidth(Row{aligned(named(sidebar, "toggleSidebar"), Qt::AlignCenter)}.widget(), ActivityRail::narrowWidth),
        gap(4),
        new TabStrip(app),
        named(add, "newQuery"),
        stretch,
        gap(12),
        m_environment,
        gap(6),
        named(search, "quickOpen"),
        named(inspector, "toggleInspector"),
    }
        .spacing(2)
        .margins(0, 6, 8, 7)
        .attachTo(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Settings::shared().watch(Preferences::tintWindowByEnvironment, this, [this] { update(); });
}

void TopBar::setProfile(const ConnectionProfile &profile)
{
    m_profile = profile;
    m_environment->setProfile(profile);
    update();
}

void TopBar::paintEvent(QPaintEvent *)
{
    const QRect edge(0, height() - 1, width(), 1);
    QPainter painter(this);
    painter.fillRect(rect(), Palette::panel());

    const ColorTag tag = m_profile.effectiveColor();
    if (tag == ColorTag::none || !Settings::shared().get(Preferences::tintWindowByEnvironment))
        return painter.fillRect(edge, Palette::line());

    // It fades out towards the menu bar, so that the two read as one piece.
    const double strength = m_profile.environment == ConnectionEnvironment::production ? 0.24 : 0.1;
    QLinearGradient tint(0, 0, 0, height());
    tint.setColorAt(0, faded(Palette::color(tag), 0));
    tint.setColorAt(1, faded(Palette::color(tag), strength));
    painter.fillRect(rect(), tint);
    painter.fillRect(edge, faded(Palette::color(tag), 2.5 * strength));
}

} // namespace tovra
