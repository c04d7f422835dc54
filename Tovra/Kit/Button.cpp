#include "Tovra/Kit/Button.h"

#include "Tovra/Kit/Keys.h"
#include "Tovra/Kit/Painting.h"

#include <QKeyEvent>
#include <QStyleOptionButton>

namespace tovra {

namespace {

constexpr int itemGap = 6;
constexpr int chevronSize = 9;

} // namespace

Button::Button(const UIText &title, Role role, QString symbol)
    : m_role(role), m_symbol(std::move(symbol)), m_small(role == Role::chip)
{
    setTitle(title);
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Button::setRole(Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    updateGeometry();
    update();
}

void Button::setTitle(const UIText &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setText(plainTitle(title));
}

void Button::setSymbol(QString symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    updateGeometry();
    update();
}

void Button::setInk(Ink ink)
{
    m_ink = std::move(ink);
    update();
}

Button *Button::onClick(std::function<void()> run)
{
    connect(this, &QPushButton::clicked, this, std::move(run));
    return this;
}

Button *Button::onToggle(std::function<void(bool)> changed)
{
    setCheckable(true);
    connect(this, &QPushButton::clicked, this, std::move(changed));
    return this;
}

Button *Button::withMenu(Menu::Builder build)
{
    m_hasMenu = true;
    return onClick(
        [this, build = std::move(build)] { Menu::popUp(this, mapToGlobal(QPoint(0, height() + 4)), build); });
}

Button *Button::tip(const UIText &text)
{
    setToolTip(plainToolTip(text));
    if (m_title.isEmpty())
        setAccessibleName(text);
    return this;
}

Button *Button::small()
{
    m_small = true;
    return this;
}

Button *Button::eliding()
{
    m_eliding = true;
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return this;
}

QFont Button::titleFont() const
{
    const bool filled = m_role == Role::primary || m_role == Role::destructive;
    const bool quiet = m_role == Role::plain || m_role == Role::chip;
    return Font::k(m_small ? 11 : quiet ? 12 : 13, filled ? QFont::DemiBold : QFont::Medium);
}

int Button::symbolSize() const
{
    return m_small ? scaled(12) : Metrics::symbolSize();
}

int Button::padding() const
{
    return m_small || m_role == Role::plain ? 8 : 12;
}

QSize Button::sizeHint() const
{
    const int height = m_small ? scaled(22) : Metrics::controlHeight();
    if (m_title.isEmpty())
        return {height, height};

    int width = Painting::textWidth(m_title, titleFont()) + 2 * padding();
    if (!m_symbol.isEmpty())
        width += symbolSize() + itemGap;
    if (m_hasMenu)
        width += scaled(chevronSize) + itemGap;
    const bool roomy = !m_small && m_role != Role::plain;
    return {std::max(width, roomy ? scaled(68) : 0), height};
}

QSize Button::minimumSizeHint() const
{
    return sizeHint().boundedTo({m_eliding ? scaled(64) : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
}

QColor Button::contentColor() const
{
    if (!isEnabled())
        return Palette::secondary();
    if (m_ink)
        return m_ink();
    if (m_role == Role::primary)
        return Palette::onAccent();
    if (m_role == Role::destructive)
        return Qt::white;
    if (isChecked())
        return Palette::accent();
    return m_role == Role::secondary || (underMouse() && isEnabled()) ? Palette::text() : Palette::secondary();
}

void Button::paintFace(QPainter &painter) const
{
    constexpr int radius = Metrics::controlRadius;
    const bool hovered = underMouse() && isEnabled();

    const bool filled = m_role == Role::primary || m_role == Role::destructive;
    if (filled && !isEnabled()) {
        // Off, it keeps its shape but not its colour, which would still read as on.
        painter.save();
        painter.setOpacity(1);
        Painting::fillRounded(painter, rect(), radius, Palette::fill());
        painter.restore();
    } else if (filled) {
        const QColor face =
            m_role == Role::primary ? Palette::accent() : Palette::adaptive(0xD1242F, 0xD03A36, 0xD03A36);
        Painting::fillRounded(painter, rect(), radius,
                              isDown()  ? face.darker(112)
                              : hovered ? face.lighter(108)
                                        : face);
    } else if (isChecked()) {
        Painting::fillRounded(painter, rect(), radius, Palette::selection());
    } else if (m_role == Role::secondary) {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.state |= QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    } else if (isDown() || hovered) {
        Painting::fillRounded(painter, rect(), radius, isDown() ? Palette::fill() : Palette::hover());
    }

    if (m_role == Role::chip)
        Painting::strokeRounded(painter, rect(), radius, isChecked() ? Palette::selection() : Palette::border());
    if (!Painting::showsFocus(*this))
        return;
    if (filled && isEnabled())
        Painting::focusRingInside(painter, rect(), radius, contentColor());
    else
        Painting::focusRing(painter, rect(), radius);
}

bool Button::event(QEvent *event)
{
    return showCutText(this, event, m_title, [this] { return sizeHint().width(); }) || QPushButton::event(event);
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1 : 0.42);
    paintFace(painter);

    const QColor color = contentColor();
    if (m_title.isEmpty())
        return Symbols::paint(painter, m_symbol, rect(), color, symbolSize());

    const int leading = m_symbol.isEmpty() ? 0 : symbolSize() + itemGap;
    const int trailing = m_hasMenu ? scaled(chevronSize) + itemGap : 0;
    const int titleWidth =
        std::min(Painting::textWidth(m_title, titleFont()), width() - 2 * padding() - leading - trailing);
    const int left = (width() - leading - titleWidth - trailing) / 2;

    Symbols::paint(painter, m_symbol, {left, 0, symbolSize(), height()}, color, symbolSize());
    Painting::text(painter, {left + leading, 0, titleWidth, height()}, m_title, titleFont(), color);
    if (m_hasMenu) {
        const QRect slot(left + leading + titleWidth + itemGap, 0, scaled(chevronSize), height());
        Symbols::paint(painter, "chevron.down", slot, color, scaled(chevronSize));
    }
}

void Button::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !event->isAutoRepeat())
        click();
    else
        QPushButton::keyPressEvent(event);
}

CardButton::CardButton(const UIText &title)
{
    setText(plainTitle(title));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    addFocusShortcut(this, "↩", [this] { click(); });
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor face =
        underMouse() ? blended(Palette::elevated(), faded(Palette::hover(), isDown() ? 1 : 0.5)) : Palette::elevated();
    Painting::box(painter, rect(), Metrics::cardRadius, face, underMouse() ? Palette::border() : Palette::line());
    if (Painting::showsFocus(*this))
        Painting::focusRing(painter, rect(), Metrics::cardRadius);
    paintContent(painter);
}

Button *iconButton(const QString &symbol, const UIText &toolTip)
{
    return (new Button({}, Button::Role::plain, symbol))->tip(toolTip);
}

} // namespace tovra
