#include "Tovra/Kit/Feedback.h"

#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Painting.h"
#include "TovraCore/Base/Text.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QGraphicsOpacityEffect>

namespace tovra {

namespace {

struct ToneLook
{
    const char *symbol;
    QColor (*color)();
};

ToneLook lookOf(Banner::Tone tone)
{
    constexpr ToneLook looks[] = {
        {"exclamationmark.circle.fill", Palette::danger},
        {"exclamationmark.triangle.fill", Palette::warning},
        {"checkmark.circle.fill", Palette::success},
        {"info.circle.fill", Palette::secondary},
    };
    return looks[int(tone)];
}

constexpr int toastShadow = 12;

} // namespace

void AnimatedWidget::setMoving(bool moving)
{
    m_moving = moving;
    if (moving && isVisible())
        m_timer.start(33, this);
    else
        m_timer.stop();
}

double AnimatedWidget::phase(int periodMilliseconds)
{
    return double(QDeadlineTimer::current().deadline() % periodMilliseconds) / periodMilliseconds;
}

bool AnimatedWidget::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        setMoving(m_moving);
    else if (event->type() == QEvent::Timer)
        update();
    return QWidget::event(event);
}

Spinner::Spinner(int size) : m_size(size)
{
    setAccessibleName("Working");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Spinner::sizeHint() const
{
    return {scaled(m_size), scaled(m_size)};
}

void Spinner::paintEvent(QPaintEvent *)
{
    const double thickness = width() > 18 ? 2.5 : 1.8;
    const QRectF circle = QRectF(rect()).adjusted(thickness, thickness, -thickness, -thickness);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::border(), thickness));
    painter.drawEllipse(circle);
    painter.setPen(QPen(Palette::accent(), thickness, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, int(-phase(900) * 360 * 16), 100 * 16);
}

ProgressBar::ProgressBar()
{
    setAccessibleName("Progress");
    setFixedHeight(4);
    setMinimumWidth(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setFraction(std::optional<double> fraction)
{
    m_fraction = fraction;
    setMoving(!fraction);
    update();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Painting::fillRounded(painter, rect(), 2, Palette::fill());
    const double end = m_fraction ? *m_fraction : phase(1400) * 1.3;
    const double start = m_fraction ? 0 : end - 0.3;
    const QRectF done(QPointF(std::max(start, 0.0) * width(), 0),
                      QPointF(std::clamp(end, 0.0, 1.0) * width(), height()));
    Painting::fillRounded(painter, done, 2, Palette::accent());
}

Banner::Banner(Tone tone, const UIText &text)
    : m_symbol(new SymbolView({})), m_text((new Label({}, TextStyle::callout))->wrapping()->selectable())
{
    // Not capped at the height it would like, which is for lines of 80 characters: a narrower banner would cut its
    // message at both ends.
    Row{aligned(m_symbol, Qt::AlignVCenter), grow(m_text)}.margins(10, 8).attachTo(this);
    set(tone, text);
}

void Banner::setText(const UIText &text)
{
    m_text->setText(text);
    if (text.isEmpty() || parentWidget())
        setShown(this, !text.isEmpty());
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

void Banner::set(Tone tone, const UIText &text)
{
    m_tone = tone;
    m_symbol->setSymbol(lookOf(tone).symbol, lookOf(tone).color);
    setText(text);
    update();
}

void Banner::addTrailing(QWidget *widget)
{
    layout()->addWidget(widget);
}

QSize Banner::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return width() > 0 ? hint.expandedTo({0, heightForWidth(width())}) : hint;
}

void Banner::resizeEvent(QResizeEvent *event)
{
    // The height it asks for follows the width it was given.
    if (event->size().width() != event->oldSize().width() && heightForWidth(width()) != height())
        updateGeometry();
    QWidget::resizeEvent(event);
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = lookOf(m_tone).color();
    Painting::box(painter, rect(), 8, faded(color, 0.09), faded(color, 0.22));
}

StateView::StateView()
    : m_symbol((new SymbolView({}, Palette::secondary, 22))->tiled()), m_spinner(new Spinner(24)),
      m_title((new Label({}, TextStyle::title3))->weight(QFont::DemiBold)->wrapping()->centered()),
      m_detail((new Label({}, TextStyle::callout, Palette::secondary))->wrapping()->centered()->selectable())
{
    const Row buttons{stretch, stretch};
    m_buttons = static_cast<QBoxLayout *>(buttons.layout());
    QWidget *content =
        Column{
            aligned(m_symbol, Qt::AlignHCenter),
            aligned(m_spinner, Qt::AlignHCenter),
            gap(6),
            m_title,
            m_detail,
            gap(10),
            buttons,
        }
            .spacing(6)
            .widget();
    Theme::follow(content, [content] { content->setMaximumWidth(scaled(440)); });
    Column{stretch, Row{stretch, grow(content, 100), stretch}.spacing(0), stretch}.margins(16).attachTo(this);
    showTexts({}, {}, false);
}

void StateView::showEmpty(const QString &symbol, const UIText &title, const UIText &detail)
{
    m_symbol->setSymbol(symbol, Palette::secondary);
    showTexts(title, detail, false);
}

void StateView::showLoading(const UIText &title)
{
    showTexts({}, title, true);
}

void StateView::showError(const UIText &title, const UIText &detail, const QString &symbol)
{
    m_symbol->setSymbol(symbol, Palette::danger);
    showTexts(title, detail, false);
}

Button *StateView::addButton(Button *button)
{
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void StateView::showTexts(const UIText &title, const UIText &detail, bool loading)
{
    m_symbol->setVisible(!loading && !title.isEmpty());
    m_spinner->setVisible(loading);
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

ToastView::ToastView(QWidget *window) : QWidget(window), m_symbol(new SymbolView({})), m_message(new Label)
{
    setObjectName("toast");
    setCursor(Qt::PointingHandCursor);
    Row{m_symbol, grow(m_message->wrapping())}.margins(toastShadow + 16, toastShadow + 10).attachTo(this);
    hide();
    window->installEventFilter(this);
    connect(
        &Theme::shared(), &Theme::changed, this,
        [this] {
            if (!isHidden())
                findPlace();
        },
        Qt::QueuedConnection);

    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    m_slide.setDuration(200);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &value) {
        m_presence = value.toDouble();
        fade->setOpacity(m_presence);
        place();
    });
    connect(&m_slide, &QVariantAnimation::finished, this, [this] { setVisible(m_presence > 0); });
}

void ToastView::present(const QString &message, bool isError)
{
    constexpr int longest = 600;
    m_isError = isError;
    m_symbol->setSymbol(isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                        isError ? Palette::danger : Palette::success);
    m_message->setText(message.size() > longest ? firstUnits(message, longest) + "…" : message);
    slideTo(1);
    findPlace();
    show();
    raise();
}

void ToastView::dismiss()
{
    if (!isHidden())
        slideTo(0);
}

bool ToastView::eventFilter(QObject *, QEvent *event)
{
    // Finding the place looks at every control, which a window being resized needn't do while no toast shows.
    if (event->type() == QEvent::Resize && !isHidden())
        findPlace();
    return false;
}

void ToastView::paintEvent(QPaintEvent *)
{
    const QRect face = rect().adjusted(toastShadow, toastShadow, -toastShadow, -toastShadow);
    const double radius = std::min(face.height() / 2, scaled(18));
    QPainter painter(this);
    Painting::shadow(painter, face, radius, toastShadow - 3);
    Painting::box(painter, face, radius, Palette::floating(),
                  m_isError ? faded(Palette::danger(), 0.5) : Palette::border());
}

void ToastView::slideTo(double presence)
{
    m_slide.stop();
    m_slide.setKeyValues({{0, m_presence}, {1, presence}});
    m_slide.start();
}

void ToastView::findPlace()
{
    const QMargins margins = layout()->contentsMargins();
    const int text = m_message->fontMetrics().size(0, m_message->text()).width() + 2;
    const int wanted = margins.left() + m_symbol->sizeHint().width() + layout()->spacing() + text + margins.right();
    const int width = std::min({wanted, scaled(720), parentWidget()->width()});
    const int height = heightForWidth(width);
    const int left = (parentWidget()->width() - width) / 2;
    const int bottom = parentWidget()->height() - 24 + toastShadow - height;
    // Controls, and the messages that they may have just put up; not the lists and panes that hold them.
    std::vector<QRect> buttons;
    for (const QWidget *child : parentWidget()->findChildren<QWidget *>()) {
        const bool matters = qobject_cast<const QAbstractButton *>(child) || qobject_cast<const Banner *>(child)
                             || ((child->focusPolicy() & Qt::TabFocus) && !child->inherits("QAbstractScrollArea"));
        if (matters && child->isVisible() && !isAncestorOf(child) && child != this)
            buttons.emplace_back(child->mapTo(parentWidget(), QPoint()), child->size());
    }
    const auto isClear = [&](int at) {
        const QRect face =
            QRect(left, at, width, height).marginsRemoved({toastShadow, toastShadow, toastShadow, toastShadow});
        return std::ranges::none_of(buttons, [&](const QRect &button) { return button.intersects(face); });
    };
    // Not above the middle: a message as wide as the window would otherwise climb past every control down its side.
    const int highest = parentWidget()->height() / 2;
    int top = bottom;
    while (top >= highest && !isClear(top))
        top -= scaled(4);
    m_rest = QRect(left, top >= highest ? top : bottom, width, height);
    place();
}

void ToastView::place()
{
    setGeometry(m_rest.translated(0, qRound(16 * (1 - m_presence))));
}

} // namespace tovra
