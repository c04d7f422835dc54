#include "Tovra/Workspace/RailButton.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Keys.h"
#include "Tovra/Kit/Painting.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Workspace/ActivityRail.h"

namespace tovra {

RailButton::RailButton(const QString &symbol, const UIText &title, std::function<void()> run)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setLook(symbol, title);
    connect(this, &QAbstractButton::clicked, this, std::move(run));
    addFocusShortcut(this, "↩", [this] { click(); });
}

void RailButton::setLook(const QString &symbol, const UIText &title)
{
    const bool newSymbol = assign(m_symbol, symbol);
    if (!assign(m_title, title) && !newSymbol)
        return;
    setAccessibleName(title);
    setToolTip(plainToolTip(title));
    update();
}

void RailButton::setConnection(const ConnectionProfile &profile, ConnectionSession::State state)
{
    // The rail refreshes on every switch; what did not change is not painted again.
    const bool newProfile = assign(m_profile, profile);
    if (assign(m_state, state) || newProfile)
        update();
    setLook({}, profile.displayName() + nativeText(" — Switch Connection (⇧⌘K)"));
}

void RailButton::setSelected(bool selected)
{
    if (assign(m_selected, selected))
        update();
}

void RailButton::setBadge(bool shown)
{
    if (std::exchange(m_badge, shown) != shown)
        update();
}

QSize RailButton::sizeHint() const
{
    return {scaled(ActivityRail::narrowWidth), scaled(36)};
}

void RailButton::paintEvent(QPaintEvent *)
{
    const int inset = (scaled(ActivityRail::narrowWidth) - height()) / 2;
    const QRect face = rect().adjusted(inset, 0, -inset, 0);
    const QRect slot(inset, 0, height(), height());
    const QRect titleArea = face.adjusted(height() + 4, 0, -8, 0);

    QPainter painter(this);
    if (m_selected || underMouse())
        Painting::fillRounded(painter, face, 8, m_selected ? Palette::selection() : Palette::hover());
    if (Painting::showsFocus(*this))
        Painting::focusRing(painter, face, 8);
    if (m_profile)
        return paintConnection(painter, slot, titleArea);

    const QColor quiet = underMouse() ? Palette::text() : Palette::secondary();
    Symbols::paint(painter, m_symbol, slot, m_selected ? Palette::accent() : quiet, scaled(16));
    if (m_badge) {
        const int size = scaled(8);
        const QRect dot(slot.center().x() + scaled(4), slot.center().y() - scaled(10), size, size);
        Painting::fillRounded(painter, dot.adjusted(-2, -2, 2, 2), size / 2.0 + 2, Palette::panel());
        Painting::fillRounded(painter, dot, size / 2.0, Palette::accent());
    }
    Painting::text(painter, titleArea, m_title, Font::kStyle(TextStyle::body, QFont::Medium),
                   m_selected ? Palette::text() : quiet);
}

void RailButton::paintConnection(QPainter &painter, const QRect &slot, const QRect &titleArea) const
{
    const QRect avatar = slot.adjusted(2, 2, -2, -2);
    paintAvatar(painter, avatar, *m_profile);
    const QRect dot(avatar.right() - scaled(7), avatar.bottom() - scaled(7), scaled(11), scaled(11));
    Painting::fillRounded(painter, dot, dot.width() / 2.0, Palette::panel());
    Painting::fillRounded(painter, dot.adjusted(2, 2, -2, -2), dot.width() / 2.0 - 2, stateColor(m_state));

    const QRect line(titleArea.left() + 2, 2, titleArea.width() - 2, avatar.height() / 2);
    Painting::text(painter, line, m_profile->displayName(), Font::kStyle(TextStyle::callout, QFont::DemiBold),
                   Palette::text());
    Painting::text(painter, line.translated(0, line.height()), stateText(m_state), Font::kStyle(TextStyle::subheadline),
                   Palette::secondary());
}

} // namespace tovra
