#include "Tovra/Library/LibraryList.h"

#include "Tovra/Kit/Kit.h"

#include <QDrag>
#include <QMimeData>
#include <QToolTip>

namespace tovra {

namespace {

constexpr int rowInset = 6;
constexpr int chipGap = 4;

QFont titleFont(const LibraryRow &row)
{
    return row.monospaced ? Font::kStyle(TextStyle::callout, Font::Design::monospaced)
                          : Font::kStyle(TextStyle::body, QFont::Medium);
}

/// Where the parts of a query's row go.
struct RowGeometry
{
    RowGeometry(const LibraryRow &row, const QRect &area)
    {
        const int left = area.left() + rowInset + 8 + row.indent * scaled(14) + (row.queryID ? scaled(10) + 6 : 0);
        const int right = area.right() - rowInset - 8 - int(row.actions.size()) * scaled(26);
        const int middle = area.center().y() + 2;
        symbol = {left, middle - scaled(18), Metrics::symbolSize(), scaled(18)};
        title = QRect(QPoint(symbol.right() + 10, symbol.top()), QPoint(right, symbol.bottom()));
        subtitle = {title.left(), middle, title.width(), scaled(17)};

        int extras = row.boundNote.isEmpty() ? 0 : symbol.width() + chipGap;
        for (const QString &chip : row.chips)
            extras += Painting::pillSize(chip).width() + chipGap;
        if (extras == 0)
            return;
        const int room = std::max(title.width() - extras - chipGap, title.width() / 2);
        title.setWidth(std::min(Painting::textWidth(row.title, titleFont(row)), room));
        int x = title.right() + 2 * chipGap;
        for (const QString &chip : row.chips) {
            const QRect place(x, title.top() + 1, Painting::pillSize(chip).width(), title.height() - 2);
            if (place.right() + symbol.width() > right)
                break;
            chips.push_back(place);
            x = place.right() + 1 + chipGap;
        }
        if (!row.boundNote.isEmpty())
            plug = symbol.translated(x - symbol.left(), 0);
    }

    QRect symbol, title, subtitle, plug;
    std::vector<QRect> chips;
};

void paintQuery(QPainter &painter, const LibraryRow &row, const QRect &area)
{
    const RowGeometry geometry(row, area);
    Symbols::paint(painter, row.symbol, geometry.symbol, row.tint ? row.tint() : Palette::secondary());
    Painting::text(painter, geometry.title, row.title, titleFont(row), Palette::text());
    for (size_t i = 0; i < geometry.chips.size(); ++i)
        Painting::pill(painter, geometry.chips[i], row.chips[qsizetype(i)], Palette::accent());
    if (!geometry.plug.isNull())
        Symbols::paint(painter, "bolt.horizontal.circle", geometry.plug, Palette::secondary(), scaled(12));
    const Font::Design design = row.monospaced ? Font::Design::standard : Font::Design::monospaced;
    Painting::text(painter, geometry.subtitle, row.subtitle, Font::kStyle(TextStyle::subheadline, design),
                   Palette::secondary());
}

QPixmap dragPicture(const QString &title, double pixelRatio)
{
    const ListRow row{.symbol = "doc.text", .title = title};
    const int width = std::min(Painting::textWidth(title, Font::kStyle(TextStyle::body)) + scaled(60), scaled(320));
    const QRect area(0, 0, width, row.height());
    QPixmap picture(area.size() * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    Painting::box(painter, area, Metrics::controlRadius, Palette::elevated(), Palette::border());
    row.paint(painter, area, false, false);
    return picture;
}

} // namespace

class LibraryList::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(LibraryList &list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_list.paintRow(*painter, index.row(), option.state & QStyle::State_Selected,
                        option.state & QStyle::State_MouseOver);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {1, scaled(m_list.libraryRow(index.row())->folder ? 28 : 46)};
    }

private:
    LibraryList &m_list;
};

LibraryList::LibraryList()
{
    setItemDelegate(new Delegate(*this));
    setMouseTracking(true);
    addFocusShortcut(this, "↩", [this] { enter(); });
}

void LibraryList::setRows(std::vector<LibraryRow> rows)
{
    auto held = std::make_shared<const std::vector<LibraryRow>>(std::move(rows));
    const auto identity = [held](int index) {
        const LibraryRow &row = (*held)[size_t(index)];
        return Identity(row.entryID, row.queryID, row.folder);
    };
    setRows(
        int(held->size()), [held](int index) { return (*held)[size_t(index)]; }, identity);
}

void LibraryList::setRows(int count, std::function<LibraryRow(int)> rowAt, std::function<Identity(int)> identity)
{
    // Entries come and go above the chosen one, so the choice follows what the row holds: Return never opens another.
    const int current = currentRow();
    const auto chosen = current >= 0 && current < m_count ? std::optional(m_identity(current)) : std::nullopt;
    const bool hasIdentity = chosen && chosen != Identity();
    m_count = count;
    m_rowAt = std::move(rowAt);
    m_identity = std::move(identity);
    m_made.clear();
    RowList::setRows(count, [this](int index) -> ListRow { return *libraryRow(index); });
    int found = -1;
    for (int index = 0; hasIdentity && found < 0 && index < count; ++index) {
        if (m_identity(index) == chosen)
            found = index;
    }
    setCurrentRow(found);
}

const LibraryRow *LibraryList::libraryRow(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    auto made = m_made.find(index);
    if (made == m_made.end())
        made = m_made.emplace(index, m_rowAt(index)).first;
    return &made->second;
}

void LibraryList::takeKeysFrom(SearchField &field)
{
    addFocusShortcut(&field, "Up", [this] { step(-1); });
    addFocusShortcut(&field, "Down", [this] { step(1); });
    addFocusShortcut(&field, "↩", [this] { enter(); });
    connect(&field, &QLineEdit::textEdited, this, [this] {
        setCurrentRow(-1);
        scrollToTop();
    });
}

void LibraryList::enter()
{
    if (count() > 0)
        emit entered(std::max(currentRow(), 0));
}

QRect LibraryList::actionArea(int index, int action) const
{
    const QRect row = visualRect(model()->index(index, 0));
    const int side = scaled(26);
    const int fromEnd = int(libraryRow(index)->actions.size()) - action;
    return {row.right() - rowInset - 4 - fromEnd * side, row.top() + (row.height() - side) / 2, side, side};
}

const LibraryRow::Action *LibraryList::actionAt(const QPoint &point) const
{
    const int index = rowAt(point);
    for (int i = 0; index >= 0 && i < std::ssize(libraryRow(index)->actions); ++i) {
        if (actionArea(index, i).contains(point))
            return &libraryRow(index)->actions[size_t(i)];
    }
    return nullptr;
}

void LibraryList::paintRow(QPainter &painter, int index, bool selected, bool hovered) const
{
    const LibraryRow &row = *libraryRow(index);
    const QRect area = visualRect(model()->index(index, 0));
    if (row.folder)
        return row.paint(painter, area, selected || index == m_dropRow, hovered);

    ListRow().paint(painter, area, selected, hovered);
    paintQuery(painter, row, area);
    for (int i = 0; i < std::ssize(row.actions); ++i) {
        const QRect button = actionArea(index, i);
        const bool isUnderPointer = hovered && button.contains(m_pointer);
        if (isUnderPointer)
            Painting::fillRounded(painter, button, Metrics::controlRadius, Palette::fill());
        const QColor color = isUnderPointer        ? Palette::accent()
                             : hovered || selected ? Palette::secondary()
                                                   : Palette::tertiary();
        Symbols::paint(painter, row.actions[size_t(i)].symbol, button, color);
    }
}

QString LibraryList::toolTipAt(const QPoint &point) const
{
    const LibraryRow *row = libraryRow(rowAt(point));
    if (!row)
        return {};
    if (const LibraryRow::Action *action = actionAt(point))
        return action->toolTip;
    const bool isOnPlug = RowGeometry(*row, visualRect(indexAt(point))).plug.contains(point);
    return isOnPlug ? row->boundNote : shortened(row->toolTip, 4000);
}

bool LibraryList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return RowList::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), plainToolTip(toolTipAt(help->pos())), viewport());
    return true;
}

void LibraryList::mousePressEvent(QMouseEvent *event)
{
    m_pressedAt = event->button() == Qt::LeftButton ? std::optional(event->pos()) : std::nullopt;
    if (!actionAt(event->pos()))
        RowList::mousePressEvent(event);
}

void LibraryList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click on a button would meet whichever row has moved up into its place.
    if (!actionAt(event->pos()))
        RowList::mouseDoubleClickEvent(event);
}

void LibraryList::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<QPoint> pressedAt = std::exchange(m_pressedAt, std::nullopt);
    const LibraryRow::Action *action = actionAt(event->pos());
    if (!action)
        RowList::mouseReleaseEvent(event);
    else if (pressedAt && actionAt(*pressedAt) == action)
        std::function(action->run)(); // a copy, since it may replace the rows
}

void LibraryList::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->pos();
    update(indexAt(m_pointer));
    const bool hasPulled = m_pressedAt && event->buttons() & Qt::LeftButton
                           && (m_pointer - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance();
    if (hasPulled)
        dragRow(rowAt(*std::exchange(m_pressedAt, std::nullopt)));
}

void LibraryList::dragRow(int index)
{
    const LibraryRow *row = libraryRow(index);
    if (!row || !row->queryID)
        return;
    auto *data = new QMimeData;
    data->setText(uuidText(*row->queryID));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPicture(row->title, devicePixelRatioF()));
    drag->exec(Qt::MoveAction);
}

void LibraryList::setDropHandler(DropHandler handler)
{
    m_onDrop = std::move(handler);
    setAcceptDrops(bool(m_onDrop));
}

void LibraryList::setDropRow(int index)
{
    m_dropRow = index;
    viewport()->update();
}

void LibraryList::dragEnterEvent(QDragEnterEvent *event)
{
    event->setAccepted(m_onDrop && parseUUID(event->mimeData()->text()));
}

void LibraryList::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (point.y() < autoScrollMargin() || point.y() > viewport()->height() - autoScrollMargin())
        scrollTo(model()->index(rowAt(point) + (point.y() < autoScrollMargin() ? -1 : 1), 0));
    setDropRow(rowAt(point));
    event->acceptProposedAction();
}

void LibraryList::dropEvent(QDropEvent *event)
{
    setDropRow(-1);
    const auto id = parseUUID(event->mimeData()->text());
    const LibraryRow *row = libraryRow(rowAt(event->position().toPoint()));
    // A query let go where it was picked up stays in its folder.
    const bool isPutBack = row && row->queryID == id;
    event->setAccepted(id && m_onDrop && !isPutBack && m_onDrop(*id, row ? row->folder.value_or("") : QString()));
}

} // namespace tovra
