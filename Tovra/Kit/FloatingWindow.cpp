#include "Tovra/Kit/FloatingWindow.h"

#include "Tovra/Kit/Painting.h"

#include <QLayout>
#include <QPainterPath>

namespace tovra {

/// Lies over the window behind. It dims that, and draws the shadow, which not every desktop would.
class FloatingWindow::Backdrop : public QWidget
{
public:
    Backdrop(QWidget *behind, FloatingWindow &front) : QWidget(behind), m_front(front)
    {
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void mousePressEvent(QMouseEvent *) override { m_front.clickedOutside(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool isSheet = m_front.m_kind == Kind::sheet;
        if (isSheet)
            painter.fillRect(rect(), faded(Qt::black, Palette::isDarkNow() ? 0.42 : 0.2));
        const QRect front(mapFromGlobal(m_front.pos()), m_front.size());
        Painting::shadow(painter, front, Metrics::windowRadius, isSheet ? 32 : 16);
        // Smooths the corners where the window's own are cut along pixels.
        Painting::box(painter, front, Metrics::windowRadius, m_front.background(), Palette::border());
    }

private:
    FloatingWindow &m_front;
};

/// Lies over the content, so that the corners are round and outlined whatever that paints.
class FloatingWindow::Rim : public QWidget
{
public:
    explicit Rim(QWidget *window) : QWidget(window) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainterPath corners;
        corners.addRect(rect());
        corners.addRoundedRect(rect(), Metrics::windowRadius, Metrics::windowRadius);

        QPainter painter(this);
        Painting::strokeRounded(painter, rect(), Metrics::windowRadius, Palette::border());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(corners, Qt::black);
    }
};

FloatingWindow::FloatingWindow(QWidget *owner, Kind kind, int width)
    : QDialog(owner, (kind == Kind::sheet ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint), m_kind(kind),
      m_preferred(width, 0), m_rim(new Rim(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&Theme::shared(), &Theme::changed, this, &FloatingWindow::place, Qt::QueuedConnection);
}

FloatingWindow::~FloatingWindow()
{
    delete m_backdrop;
}

void FloatingWindow::setPreferredSize(int width, int height)
{
    m_preferred = {width, height};
    place();
}

void FloatingWindow::setVisible(bool visible)
{
    QWidget *behind = parentWidget()->window();
    if (visible && !m_backdrop) {
        // A popover is too small to stand behind a sheet.
        m_backdrop = new Backdrop(behind->windowType() == Qt::Tool ? mainWindow() : behind, *this);
        mainWindow()->installEventFilter(this);
        behind->installEventFilter(this);
        ensurePolished();
        place();
        m_backdrop->show();
    } else if (!visible && m_backdrop) {
        m_backdrop->hide();
        std::exchange(m_backdrop, nullptr)->setParent(this);
    }

    const bool wasActive = isActiveWindow();
    QDialog::setVisible(visible);
    if (visible)
        activateWindow();
    else if (wasActive)
        (behind->isVisible() ? behind : mainWindow())->activateWindow();
}

bool FloatingWindow::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        place();
    else if (event->type() == QEvent::ChildPolished)
        m_rim->raise();
    return handled;
}

bool FloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        place();
    return QDialog::eventFilter(watched, event);
}

void FloatingWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), background());
}

QColor FloatingWindow::background() const
{
    return m_kind == Kind::sheet ? Palette::adaptive(Palette::base(), 0x202020, 0x0A0A0A) : Palette::floating();
}

QWidget *FloatingWindow::mainWindow() const
{
    QWidget *window = parentWidget()->window();
    while (qobject_cast<FloatingWindow *>(window))
        window = window->parentWidget()->window();
    return window;
}

void FloatingWindow::place()
{
    if (!m_backdrop)
        return;
    const QRect bounds = mainWindow()->geometry().adjusted(12, 12, -12, -12);
    QSize size(std::min(scaled(m_preferred.width()), bounds.width()), scaled(m_preferred.height()));
    if (QLayout *content = layout()) {
        content->setSizeConstraint(QLayout::SetNoConstraint);
        size.setWidth(std::max(size.width(), content->totalMinimumSize().width()));
        if (size.height() == 0) {
            size.setHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(size.width())
                                                        : content->totalSizeHint().height());
        }
    }
    size = size.boundedTo(bounds.size());

    const QRect area(position(size, bounds), size);
    const QRect behind = m_backdrop->parentWidget()->rect();
    if (area == geometry() && behind == m_backdrop->geometry())
        return;

    setFixedSize(size);
    move(area.topLeft());
    Painting::cutCorners(*this, Metrics::windowRadius);
    m_rim->setGeometry(rect());
    m_rim->raise();
    m_backdrop->setGeometry(behind);
    m_backdrop->update();
}

} // namespace tovra
