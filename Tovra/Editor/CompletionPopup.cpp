#include "Tovra/Editor/CompletionPopup.h"

#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Painting.h"

#include <QTextLayout>

#include <qdrawutil.h>

namespace tovra {

namespace {

constexpr int shadowSpread = 12;
constexpr int frameCorner = shadowSpread + 14;
constexpr int mostRows = 9;
constexpr int listPadding = 4;
constexpr int rowPadding = 12;

int labelInset()
{
    return rowPadding + Metrics::symbolSize() + 8;
}

QFont detailFont(const QFont &labelFont)
{
    QFont font = Font::kStyle(TextStyle::subheadline);
    font.setPixelSize(std::max(9, qRound(labelFont.pixelSize() * 0.85)));
    return font;
}

QColor kindColor(Completion::Kind kind)
{
    using enum Completion::Kind;
    switch (kind) {
    case keyword:
        return Palette::keyword();
    case function:
        return Palette::function();
    case column:
        return Palette::number();
    case join:
    case snippet:
        return Palette::string();
    case schema:
    case table:
    case view:
        break;
    }
    return Palette::accent();
}

/// The frame and its shadow, to be stretched. Drawing them anew would cost more than all the rest of a keystroke.
QPixmap frameTile(double pixelRatio)
{
    constexpr int side = 2 * frameCorner + 4;
    QPixmap tile(QSize(side, side) * pixelRatio);
    tile.setDevicePixelRatio(pixelRatio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    const QRect face = QRect(0, 0, side, side) - (QMargins() + shadowSpread);
    Painting::shadow(painter, face, 8, shadowSpread - 3);
    Painting::box(painter, face, 8, Palette::floating(), Palette::border());
    return tile;
}

/// The typed text where the label holds it in one piece, or else its letters in order.
QList<QTextLayout::FormatRange> matchedLetters(const QString &label, const QString &typed)
{
    QTextCharFormat format;
    format.setForeground(Palette::accent());
    format.setFontWeight(QFont::Bold);
    QList<QTextLayout::FormatRange> ranges;
    qsizetype at = std::max(qsizetype(0), label.indexOf(typed, 0, Qt::CaseInsensitive));
    for (const QChar letter : typed) {
        if ((at = label.indexOf(letter, at, Qt::CaseInsensitive)) < 0)
            break;
        ranges.append({int(at++), 1, format});
    }
    return ranges;
}

} // namespace

class CompletionPopup::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(CompletionPopup &popup) : QStyledItemDelegate(&popup), m_popup(popup) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (option.state & QStyle::State_MouseOver)
            Painting::fillRounded(*painter, option.rect.adjusted(listPadding, 0, -listPadding, 0), 5, Palette::hover());
        m_popup.paintRow(*painter, option.rect, m_popup.m_items[size_t(index.row())],
                         option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {1, m_popup.rowHeight()};
    }

private:
    CompletionPopup &m_popup;
};

CompletionPopup::CompletionPopup(QWidget *window)
    : QWidget(window), m_list(named(new RowList, "completions", "Completions"))
{
    hide();
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new Delegate(*this));
    Column{m_list}.margins(shadowSpread).attachTo(this);
    Theme::follow(this, [this] {
        m_font = EditorFont::current();
        m_frame = {};
    });
}

int CompletionPopup::rowHeight() const
{
    return std::max(scaled(24), QFontMetrics(m_font).height() + 6);
}

int CompletionPopup::naturalWidth() const
{
    const double letter = QFontMetricsF(m_font).horizontalAdvance(u'0');
    const QFontMetrics details(detailFont(m_font));
    int widest = 0;
    for (const Completion &item : m_items)
        widest = std::max(widest, qCeil(item.label.size() * letter) + details.horizontalAdvance(item.detail));
    return std::clamp(labelInset() + widest + 4 * rowPadding, scaled(320), scaled(620));
}

void CompletionPopup::present(std::vector<Completion> items, const QString &typed, const QRect &word)
{
    m_items = std::move(items);
    m_typed = typed;
    m_list->setRows(int(m_items.size()), [this](int index) {
        return ListRow{.title = m_items[size_t(index)].label, .detail = m_items[size_t(index)].detail};
    });
    m_list->scrollToTop();

    const QRect bounds = parentWidget()->rect().adjusted(8, 8, -8, -8);
    const int below = bounds.bottom() - word.bottom() - listPadding;
    const int above = word.top() - bounds.top() - listPadding;
    const auto heightOf = [this](int rows) { return rows * rowHeight() + 2 * listPadding; };
    int rows = std::min(m_list->count(), mostRows);
    const bool hangs = below >= heightOf(std::min(rows, 4)) || below >= above;
    while (rows > 1 && heightOf(rows) > (hangs ? below : above))
        --rows;

    QRect area(0, 0, std::min(naturalWidth(), bounds.width()), heightOf(rows));
    area.moveLeft(std::max(bounds.left(), std::min(word.left() - labelInset(), bounds.right() - area.width())));
    area.moveTop(hangs ? word.bottom() + listPadding : word.top() - listPadding - area.height());
    setGeometry(area.adjusted(-shadowSpread, -shadowSpread, shadowSpread, shadowSpread));
    raise();
    show();
}

void CompletionPopup::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull() || m_frame.devicePixelRatio() != devicePixelRatioF())
        m_frame = frameTile(devicePixelRatioF());
    QPainter painter(this);
    qDrawBorderPixmap(&painter, rect(), QMargins() + frameCorner, m_frame);
}

void CompletionPopup::paintRow(QPainter &painter, const QRect &area, const Completion &item, bool selected) const
{
    if (selected)
        Painting::fillRounded(painter, area.adjusted(listPadding, 0, -listPadding, 0), 5, Palette::selection());
    Symbols::paint(painter, item.symbol(), {area.left() + rowPadding, area.top(), Metrics::symbolSize(), area.height()},
                   kindColor(item.kind));

    QRect rest = area.adjusted(labelInset(), 0, -rowPadding, 0);
    QTextLayout label(QFontMetrics(m_font).elidedText(item.label, Qt::ElideRight, rest.width()), m_font);
    label.setFormats(matchedLetters(label.text(), m_typed));
    label.beginLayout();
    const QTextLine line = label.createLine();
    label.endLayout();
    painter.setPen(Palette::text());
    label.draw(&painter, QPoint(rest.left(), rest.top() + qRound((rest.height() - line.height()) / 2)));

    rest.setLeft(rest.left() + qCeil(line.naturalTextWidth()) + rowPadding);
    Painting::text(painter, rest, item.detail, detailFont(m_font),
                   selected ? Palette::secondary() : Palette::tertiary(), Qt::AlignRight);
}

} // namespace tovra
