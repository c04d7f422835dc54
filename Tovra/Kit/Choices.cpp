#include "Tovra/Kit/Choices.h"

#include "Tovra/Kit/Painting.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace tovra {

namespace {

QSize switchSize()
{
    return {scaled(28), scaled(16)};
}

QFont segmentFont()
{
    return Font::kStyle(TextStyle::callout, QFont::Medium);
}

/// -1 for Left, 1 for Right, 0 for any other key.
int sidestep(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Right) - (event.key() == Qt::Key_Left);
}

} // namespace

CheckBox::CheckBox(const UIText &title, bool checked) : QCheckBox(plainTitle(title))
{
    setChecked(checked);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CheckBox *CheckBox::onToggle(std::function<void(bool)> changed)
{
    connect(this, &QCheckBox::clicked, this, std::move(changed));
    return this;
}

CheckBox *CheckBox::wrapping()
{
    m_wraps = true;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
    return this;
}

int CheckBox::textLeft() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QSize CheckBox::minimumSizeHint() const
{
    if (!m_wraps)
        return QCheckBox::minimumSizeHint();
    int widest = 0;
    for (const QString &word : text().split(' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {textLeft() + widest + 1, heightForWidth(textLeft() + widest + 1)};
}

int CheckBox::heightForWidth(int width) const
{
    if (!m_wraps)
        return QCheckBox::heightForWidth(width);
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - textLeft()), QWIDGETSIZE_MAX),
                                                  Qt::TextWordWrap | Qt::TextHideMnemonic, this->text());
    const int line = std::max(fontMetrics().height(), QCheckBox::sizeHint().height());
    return std::max(line, (line - fontMetrics().height()) / 2 + text.height() + 2);
}

bool CheckBox::hitButton(const QPoint &point) const
{
    return m_wraps ? rect().contains(point) : QCheckBox::hitButton(point);
}

void CheckBox::paintEvent(QPaintEvent *event)
{
    if (!m_wraps)
        return QCheckBox::paintEvent(event);
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box stands level with the first line.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    const int line = std::max(fontMetrics().height(), QCheckBox::sizeHint().height());
    option.rect =
        QRect(0, (line - indicator) / 2, style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this), indicator);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int firstLine = (line - fontMetrics().height()) / 2;
    const QRect title = rect().adjusted(textLeft(), firstLine, 0, 0);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextHideMnemonic, text());
    if (Painting::showsFocus(*this))
        Painting::focusAroundText(
            painter, fontMetrics().boundingRect(title, Qt::TextWordWrap | Qt::TextHideMnemonic, text()), rect());
}

QSize Switch::sizeHint() const
{
    const QSize title = fontMetrics().size(Qt::TextHideMnemonic, text());
    return {switchSize().width() + (text().isEmpty() ? 0 : title.width() + 9), scaled(20)};
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1 : 0.45);

    const QRectF track(QPoint(0, (height() - switchSize().height()) / 2), switchSize());
    const double radius = track.height() / 2;
    Painting::fillRounded(painter, track, radius, isChecked() ? Palette::accent() : faded(Palette::text(), 0.2));
    const double diameter = track.height() - 4;
    const QRectF knob(isChecked() ? track.right() - 2 - diameter : 2, track.top() + 2, diameter, diameter);
    Painting::fillRounded(painter, knob, diameter / 2, Qt::white);
    if (Painting::showsFocus(*this))
        Painting::strokeRounded(painter, track, radius, Palette::text(), 1.5);

    painter.setPen(Palette::text());
    const QRect title = rect().adjusted(switchSize().width() + 8, 0, 0, 0);
    painter.drawText(title, Qt::AlignVCenter | Qt::TextHideMnemonic, text());
    if (Painting::showsFocus(*this) && !text().isEmpty())
        Painting::focusAroundText(painter, fontMetrics().boundingRect(title, Qt::AlignVCenter, text()), rect());
}

Picker::Picker(const QStringList &items)
{
    setItemDelegate(new QStyledItemDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(AdjustToContents);
    setMaxVisibleItems(14);
    view()->window()->setAttribute(Qt::WA_TranslucentBackground);
    addItems(items);
    // The least width depends on the chosen item.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateGeometry(); });
}

void Picker::setItems(const QStringList &items)
{
    if (count() == items.size()) {
        bool same = true;
        for (int i = 0; same && i < count(); ++i)
            same = itemText(i) == items[i];
        if (same)
            return;
    }
    const QString chosen = currentText();
    clear();
    addItems(items);
    if (const qsizetype index = items.indexOf(chosen); index >= 0)
        setCurrentIndex(int(index));
}

Picker *Picker::onPick(std::function<void(int)> picked)
{
    connect(this, &QComboBox::activated, this, std::move(picked));
    return this;
}

QSize Picker::sizeHint() const
{
    return {std::min(QComboBox::sizeHint().width(), scaled(260)), Metrics::controlHeight()};
}

QSize Picker::minimumSizeHint() const
{
    // It gives way down to what shows the chosen item whole, then no further than a short one.
    const int chosen = fontMetrics().horizontalAdvance(currentText()) + scaled(40);
    return sizeHint().boundedTo({std::max(scaled(80), chosen), QWIDGETSIZE_MAX});
}

bool Picker::event(QEvent *event)
{
    // The text, its padding and the arrow, as in `minimumSizeHint`.
    const auto needed = [this] { return fontMetrics().horizontalAdvance(currentText()) + scaled(40); };
    return showCutText(this, event, currentText(), needed) || QComboBox::event(event);
}

void Picker::showPopup()
{
    view()->setMinimumWidth(std::min(view()->sizeHintForColumn(0) + 16, scaled(420)));
    QComboBox::showPopup();
}

SegmentedControl::SegmentedControl(const QStringList &items) : m_items(items)
{
    setFocusPolicy(Qt::TabFocus);
    // Short of room, the segments give up padding before any of them is cut.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SegmentedControl::setItems(const QStringList &items)
{
    m_items = items;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index != m_current)
        update();
    m_current = index;
    setAccessibleDescription(m_items.value(index));
}

SegmentedControl *SegmentedControl::onPick(std::function<void(int)> picked)
{
    connect(this, &SegmentedControl::activated, this, std::move(picked));
    return this;
}

int SegmentedControl::naturalWidth(int index) const
{
    return Painting::textWidth(m_items[index], segmentFont()) + segmentPadding;
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int extra = (width() - sizeHint().width()) / int(m_items.size());
    int left = 2;
    for (int before = 0; before < index; ++before)
        left += naturalWidth(before) + extra;
    return {left, 2, naturalWidth(index) + extra, height() - 4};
}

QSize SegmentedControl::sizeHint() const
{
    int width = 4;
    for (int index = 0; index < m_items.size(); ++index)
        width += naturalWidth(index);
    return {width, Metrics::controlHeight()};
}

QSize SegmentedControl::minimumSizeHint() const
{
    return sizeHint() - QSize(int(m_items.size()) * (segmentPadding - minimumSegmentPadding), 0);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1 : 0.45);
    Painting::fillRounded(painter, rect(), Metrics::controlRadius + 1, Palette::hover());
    for (int index = 0; index < m_items.size(); ++index) {
        const QRect segment = segmentRect(index);
        if (index == m_current) {
            Painting::box(painter, segment, 5, Palette::adaptive(Qt::white, 0x3A3A3A, 0x2A2A2A), Palette::line());
            if (Painting::showsFocus(*this))
                Painting::focusRing(painter, segment, 5);
        }
        Painting::text(painter, segment, m_items[index], segmentFont(),
                       index == m_current ? Palette::text() : Palette::secondary(), Qt::AlignHCenter);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    for (int index = 0; index < m_items.size(); ++index) {
        if (event->button() == Qt::LeftButton && segmentRect(index).contains(event->pos()))
            return pick(index);
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    sidestep(*event) ? pick(m_current + sidestep(*event)) : event->ignore();
}

void SegmentedControl::pick(int index)
{
    if (index == m_current || index < 0 || index >= m_items.size())
        return;
    setCurrentIndex(index);
    emit activated(index);
}

AppearancePicker::AppearancePicker()
{
    setObjectName("appearance");
    setAccessibleName("Appearance");
    for (const AppAppearance appearance : allCases<AppAppearance>())
        setItemIcon(int(appearance), Symbols::icon(enumCase(appearance).symbol));
    onPick(Palette::setMode);
    Theme::follow(this, [this] { setValue(Palette::mode()); });
}

Swatches::Swatches(std::vector<Swatch> swatches) : m_swatches(std::move(swatches))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Swatches::setCurrentIndex(int index)
{
    m_current = index;
    setAccessibleDescription(m_swatches[size_t(index)].name);
    update();
}

Swatches *Swatches::onPick(std::function<void(int)> picked)
{
    connect(this, &Swatches::activated, this, std::move(picked));
    return this;
}

QRect Swatches::swatchRect(int index) const
{
    const int side = scaled(24);
    return {index * (side + 2), (height() - side) / 2, side, side};
}

QSize Swatches::sizeHint() const
{
    return {swatchRect(int(m_swatches.size())).left(), Metrics::controlHeight()};
}

bool Swatches::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const int index = indexAt(static_cast<QHelpEvent *>(event)->pos());
        setToolTip(index < 0 ? QString() : plainToolTip(m_swatches[size_t(index)].name));
    }
    return QWidget::event(event);
}

void Swatches::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int index = 0; index < int(m_swatches.size()); ++index) {
        const QRectF ring = swatchRect(index);
        const QRectF dot = ring.adjusted(4, 4, -4, -4);
        if (const Ink &ink = m_swatches[size_t(index)].ink)
            Painting::fillRounded(painter, dot, dot.width() / 2, ink());
        else
            Symbols::paint(painter, "circle.lefthalf.filled", dot.toRect(), Palette::tertiary(), int(dot.width()));
        if (index == m_current) {
            const QColor color = Painting::showsFocus(*this) ? Palette::accent() : faded(Palette::text(), 0.9);
            Painting::strokeRounded(painter, ring, ring.width() / 2, color, 2);
        }
    }
}

void Swatches::mousePressEvent(QMouseEvent *event)
{
    pick(indexAt(event->pos()));
}

void Swatches::keyPressEvent(QKeyEvent *event)
{
    sidestep(*event) ? pick(m_current + sidestep(*event)) : event->ignore();
}

int Swatches::indexAt(const QPoint &point) const
{
    for (int index = 0; index < int(m_swatches.size()); ++index) {
        if (swatchRect(index).contains(point))
            return index;
    }
    return -1;
}

void Swatches::pick(int index)
{
    if (index < 0 || index >= int(m_swatches.size()))
        return;
    setCurrentIndex(index);
    emit activated(index);
}

} // namespace tovra
