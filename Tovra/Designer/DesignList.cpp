#include "Tovra/Designer/DesignList.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Schema/ColumnDef.h"
#include "TovraCore/Schema/ColumnType.h"

#include <QAction>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tovra {

namespace {

constexpr int dotSize = 6;

int cellHeight()
{
    return scaled(30);
}

QRect inset(const QRect &area)
{
    return area.adjusted(scaled(8), 0, -scaled(8), 0);
}

QString defaultLabel(const QString &text)
{
    return text.section('\n', 0, 0);
}

} // namespace

// The rows

DesignRows::DesignRows(DesignState &state, std::vector<CellColumn> columns)
    : QAbstractTableModel(&state), m_state(state), m_columns(std::move(columns))
{
    connect(&state, &DesignState::designReplaced, this, &DesignRows::reload);
}

void DesignRows::reload()
{
    beginResetModel();
    endResetModel();
}

void DesignRows::setText(int, int, const QString &) {}
bool DesignRows::isChecked(int, int) const
{
    return false;
}
void DesignRows::setChecked(int, int, bool) {}
DesignRows::Choices DesignRows::choices(int, int) const
{
    return {};
}
void DesignRows::choose(int, int, const QString &) {}
QStringList DesignRows::chips(int, int) const
{
    return {};
}
QStringList DesignRows::chipChoices(int, int) const
{
    return {};
}
void DesignRows::setChips(int, int, const QStringList &) {}
bool DesignRows::isEditable(int, int) const
{
    return true;
}
std::optional<std::pair<QColor, QString>> DesignRows::dot(int) const
{
    return std::nullopt;
}

void DesignRows::toggleChip(int row, int column, const QString &name)
{
    QStringList names = chips(row, column);
    if (names.contains(name))
        names.removeAll(name);
    else
        names << name;
    setChips(row, column, names);
    emit dataChanged(index(row, column), index(row, column));
}

int DesignRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DesignRows::data(const QModelIndex &index, int role) const
{
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return kind(column) == CellKind::chips ? chips(row, column).join(", ") : text(row, column);
    case Qt::CheckStateRole:
        return kind(column) == CellKind::check ? QVariant(isChecked(row, column) ? Qt::Checked : Qt::Unchecked)
                                               : QVariant();
    case Qt::ToolTipRole:
        if (column == 0) {
            if (const auto status = dot(row))
                return status->second;
        }
        if (kind(column) == CellKind::type && !ColumnType::isWellFormed(text(row, column)))
            return QString("Not a whole type yet, so Apply stays off");
        return kind(column) == CellKind::remove ? QVariant(QString("Remove")) : QVariant();
    case Qt::AccessibleTextRole:
        return text(row, column);
    default:
        return {};
    }
}

bool DesignRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && kind(index.column()) == CellKind::check)
        setChecked(index.row(), index.column(), value.toInt() == Qt::Checked);
    else if (role == Qt::EditRole)
        setText(index.row(), index.column(), value.toString());
    else
        return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags DesignRows::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!m_state.isLoading() && !m_state.isApplying() && isEditable(index.row(), index.column())) {
        flags |= Qt::ItemIsEnabled;
        const CellKind cell = kind(index.column());
        if (cell == CellKind::text || cell == CellKind::monoText || cell == CellKind::type
            || cell == CellKind::defaultValue)
            flags |= Qt::ItemIsEditable;
        if (cell == CellKind::check)
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant DesignRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return nativeText(m_columns[size_t(section)].title);
    return {};
}

// The cells

void DesignDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *rows = static_cast<const DesignRows *>(index.model());
    const int row = index.row(), column = index.column();
    const bool enabled = option.state & QStyle::State_Enabled;
    const QColor ink = enabled ? Palette::text() : Palette::tertiary();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, Palette::selection());
    QRect area = inset(option.rect);
    switch (rows->kind(column)) {
    case CellKind::text:
    case CellKind::monoText:
    case CellKind::type: {
        if (column == 0) {
            if (const auto status = rows->dot(row)) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(status->first);
                painter->drawEllipse(QRectF(area.left(), area.center().y() - dotSize / 2.0, dotSize, dotSize));
                painter->restore();
            }
            area.setLeft(area.left() + dotSize + 4);
        }
        const QString text = rows->text(row, column);
        const bool mono = rows->kind(column) != CellKind::text;
        const bool malformed = rows->kind(column) == CellKind::type && !ColumnType::isWellFormed(text);
        const QFont font = Font::kStyle(TextStyle::body, mono ? Font::Design::monospaced : Font::Design::standard);
        // A type leaves room for its chevron, as a menu cell does.
        const bool isType = rows->kind(column) == CellKind::type;
        const QRect textArea = isType ? area.adjusted(0, 0, -scaled(14), 0) : area;
        if (malformed)
            Painting::strokeRounded(*painter, inset(option.rect).adjusted(-scaled(4), 3, 0, -3), Metrics::controlRadius,
                                    Palette::danger());
        if (text.isEmpty() && rows->kind(column) != CellKind::monoText)
            Painting::text(*painter, textArea, malformed ? "Type needed" : "—", Font::kStyle(TextStyle::body),
                           malformed ? Palette::danger() : Palette::tertiary());
        else
            Painting::text(*painter, textArea, text, font,
                           malformed                              ? Palette::danger()
                           : rows->kind(column) == CellKind::text ? Palette::secondary()
                                                                  : ink);
        if (isType)
            Symbols::paint(*painter, "chevron.down", area.adjusted(area.width() - scaled(12), 0, 0, 0),
                           Palette::tertiary(), scaled(9));
        break;
    }
    case CellKind::check: {
        const int size = scaled(14);
        const QRect box(option.rect.center().x() - size / 2, option.rect.center().y() - size / 2, size, size);
        const bool checked = rows->isChecked(row, column);
        Painting::box(*painter, box, 3, checked ? Palette::accent() : Palette::field(),
                      checked ? Palette::accent() : Palette::border());
        if (checked)
            Symbols::paint(*painter, "checkmark", box, Palette::onAccent(), scaled(10));
        break;
    }
    case CellKind::menu: {
        const QString text = rows->choices(row, column).current;
        Painting::text(*painter, area.adjusted(0, 0, -scaled(14), 0), text,
                       Font::kStyle(TextStyle::body, Font::Design::monospaced), ink);
        Symbols::paint(*painter, "chevron.down", area.adjusted(area.width() - scaled(12), 0, 0, 0), Palette::tertiary(),
                       scaled(9));
        break;
    }
    case CellKind::chips: {
        int left = area.left();
        for (const QString &name : rows->chips(row, column)) {
            QSize size = Painting::pillSize(name);
            // A name without room is cut short rather than left out, so that a narrow cell still shows it has some.
            const int room = area.right() - scaled(16) - left;
            const bool fits = size.width() <= room;
            if (!fits && room < scaled(32))
                break;
            size.setWidth(std::min(size.width(), room));
            Painting::pill(*painter, {{left, area.center().y() - size.height() / 2}, size}, name, Palette::accent());
            left += size.width() + scaled(4);
            if (!fits)
                break;
        }
        Symbols::paint(*painter, "plus.circle", QRect(left, area.top(), scaled(14), area.height()),
                       enabled ? Palette::accent() : Palette::tertiary(), scaled(12));
        break;
    }
    case CellKind::defaultValue: {
        const QString text = rows->text(row, column);
        const QString label = defaultLabel(text);
        const QString value = text.section('\n', 1, 1);
        const bool onUpdate = !text.section('\n', 2, 2).isEmpty();
        const QFont mono = Font::kStyle(TextStyle::caption, Font::Design::monospaced);
        area.setLeft(area.left() + Painting::text(*painter, area, label, mono, Palette::secondary()) + scaled(6));
        if (onUpdate) {
            const QFont small = Font::kStyle(TextStyle::caption);
            const int width = Painting::textWidth("on update", small);
            Painting::text(*painter, area, "on update", small, Palette::warning(), Qt::AlignRight);
            area.setRight(area.right() - width - scaled(6));
        }
        Painting::text(*painter, area, value, Font::kStyle(TextStyle::body, Font::Design::monospaced), ink);
        break;
    }
    case CellKind::remove:
        Symbols::paint(*painter, "trash", option.rect, enabled ? Palette::secondary() : Palette::tertiary(),
                       scaled(13));
        break;
    }
    const QStyle::State focus = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    if ((option.state & focus) == focus)
        Painting::focusRing(*painter, QRectF(option.rect).adjusted(1, 1, -1, -1), Metrics::controlRadius);
}

QSize DesignDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {scaled(40), cellHeight()};
}

QWidget *DesignDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *rows = static_cast<DesignRows *>(const_cast<QAbstractItemModel *>(index.model()));
    const CellKind cell = rows->kind(index.column());
    auto *field = new TextField;
    field->setParent(parent);
    field->setObjectName("cellEditor");
    field->setFrame(false);
    // The cell's own text stays drawn below it.
    field->setAutoFillBackground(true);
    m_editor = field;
    m_before = rows->state().design();
    field->installEventFilter(const_cast<DesignDelegate *>(this));
    if (cell != CellKind::text)
        field->monospaced();
    // Every keystroke goes into the design, so the pending statements follow as the user types.
    connect(field, &QLineEdit::textEdited, this,
            [this, field] { emit const_cast<DesignDelegate *>(this)->commitData(field); });
    if (cell == CellKind::type) {
        QAction *types = field->addAction(Symbols::icon("chevron.down"), QLineEdit::TrailingPosition);
        types->setToolTip("Common types");
        connect(types, &QAction::triggered, field, [this, field] {
            Menu::popUp(field, field->mapToGlobal(field->rect().bottomRight()), [this, field](Menu &menu) {
                for (const QString &type : ColumnDef::commonTypes()) {
                    menu.add(type, [this, field, type] {
                        field->setText(type);
                        emit const_cast<DesignDelegate *>(this)->commitData(field);
                    });
                }
            });
        });
    }
    if (cell == CellKind::defaultValue) {
        QAction *kinds = field->addAction(Symbols::icon("chevron.down"), QLineEdit::LeadingPosition);
        kinds->setToolTip("Kind of default");
        const QPersistentModelIndex at(index);
        connect(kinds, &QAction::triggered, field, [rows, at, field] {
            Menu::popUp(field, field->mapToGlobal(field->rect().bottomLeft()), [rows, at](Menu &menu) {
                const DesignRows::Choices choices = rows->choices(at.row(), at.column());
                for (const QString &item : choices.items) {
                    if (item == "-")
                        menu.addSeparator();
                    else
                        menu.addChecked(item, item == choices.current,
                                        [=] { rows->choose(at.row(), at.column(), item); });
                }
            });
        });
    }
    return field;
}

void DesignDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const auto *rows = static_cast<const DesignRows *>(index.model());
    QString text = rows->text(index.row(), index.column());
    if (rows->kind(index.column()) == CellKind::defaultValue)
        text = text.section('\n', 1, 1);
    static_cast<TextField *>(editor)->showText(text);
}

void DesignDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString text = static_cast<TextField *>(editor)->text();
    if (model->data(index, Qt::EditRole).toString() != text)
        model->setData(index, text, Qt::EditRole);
}

void DesignDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(scaled(4), 2, -scaled(4), -2));
}

bool DesignDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    auto *rows = static_cast<DesignRows *>(model);
    if (!(rows->flags(index) & Qt::ItemIsEnabled) || event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    switch (rows->kind(index.column())) {
    case CellKind::check:
        rows->setData(index, rows->isChecked(index.row(), index.column()) ? Qt::Unchecked : Qt::Checked,
                      Qt::CheckStateRole);
        return true;
    case CellKind::remove:
        rows->removeRowAt(index.row());
        return true;
    case CellKind::menu:
    case CellKind::chips:
        if (auto *list = qobject_cast<DesignList *>(parent()))
            list->openMenu(index);
        return true;
    case CellKind::type:
        // The chevron at the right drops down the common types; the rest of the cell is typed in.
        if (mouse->position().x() < inset(option.rect).right() - scaled(14))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        if (auto *list = qobject_cast<DesignList *>(parent()))
            list->openMenu(index);
        return true;
    case CellKind::defaultValue: {
        // The kind's mark at the left drops down the kinds; the rest of the cell is the value's text.
        const QString label = defaultLabel(rows->text(index.row(), index.column()));
        const int markEnd = inset(option.rect).left()
                            + Painting::textWidth(label, Font::kStyle(TextStyle::caption, Font::Design::monospaced))
                            + scaled(6);
        if (mouse->position().x() > markEnd)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        if (auto *list = qobject_cast<DesignList *>(parent()))
            list->openMenu(index);
        return true;
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}

bool DesignDelegate::eventFilter(QObject *object, QEvent *event)
{
    const bool isEscape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (isEscape && object == m_editor && m_before) {
        auto *list = qobject_cast<DesignList *>(parent());
        const TableDesign before = *std::exchange(m_before, std::nullopt);
        if (list)
            list->rows()->state().editDesign(
                [&](TableDesign &design) { return std::exchange(design, before) != before; });
        emit closeEditor(m_editor, RevertModelCache);
        if (list)
            list->viewport()->update();
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// The list

DesignList::DesignList(DesignRows *rows, bool movable) : m_rows(rows)
{
    setModel(rows);
    setItemDelegate(new DesignDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(SelectedClicked | DoubleClicked | EditKeyPressed | AnyKeyPressed);
    // Tab goes on to the buttons below; the arrows walk the cells.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (movable) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(InternalMove);
        setDefaultDropAction(Qt::MoveAction);
    }
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedRowChanged(selectedRow()); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { emit selectedRowChanged(selectedRow()); });
    // Only the add buttons insert rows: the new one is where the typing goes on.
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        QMetaObject::invokeMethod(
            this,
            [this, first] {
                if (first >= m_rows->rowCount() || !isVisible())
                    return;
                setCurrentIndex(m_rows->index(first, 0));
                setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    });
    Theme::follow(this, [this] { applyTheme(); });
}

void DesignList::applyTheme()
{
    verticalHeader()->setDefaultSectionSize(cellHeight());
    setAlternatingRowColors(!Palette::isDarkNow());
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Palette::base());
    colors.setColor(QPalette::AlternateBase, blended(Palette::base(), Palette::stripe()));
    setPalette(colors);
    viewport()->setAutoFillBackground(true);
    horizontalHeader()->setFont(Font::kStyle(TextStyle::caption, QFont::DemiBold));
    sizeColumns();
}

void DesignList::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    sizeColumns();
}

void DesignList::sizeColumns()
{
    // Where the list is narrower than its columns, the columns of text and menus give up to a quarter of their width
    // (check boxes and the trash keep theirs), and a column that takes the rest keeps room for one name. Beyond that
    // the list scrolls.
    const auto &columns = m_rows->cellColumns();
    const auto isRigid = [](CellKind kind) { return kind == CellKind::check || kind == CellKind::remove; };
    const int restWidth = scaled(100);
    int rigid = 0;
    int flexible = 0;
    int rest = 0;
    for (const CellColumn &column : columns) {
        if (column.width == 0)
            rest += restWidth;
        else if (isRigid(column.kind))
            rigid += scaled(column.width);
        else
            flexible += scaled(column.width);
    }
    const int room = viewport()->width();
    const double share = flexible > 0 ? std::clamp(double(room - rigid - rest) / flexible, 0.75, 1.0) : 1.0;
    const bool scrolls = rigid + int(flexible * share) + rest > room;
    for (int i = 0; i < int(columns.size()); ++i) {
        const CellColumn &column = columns[size_t(i)];
        const bool takesRest = column.width == 0;
        horizontalHeader()->setSectionResizeMode(i, takesRest && !scrolls ? QHeaderView::Stretch : QHeaderView::Fixed);
        if (takesRest && scrolls)
            setColumnWidth(i, restWidth);
        else if (!takesRest)
            setColumnWidth(i, isRigid(column.kind) ? scaled(column.width) : int(scaled(column.width) * share));
    }
}

int DesignList::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void DesignList::selectRow(int row)
{
    if (row < 0)
        clearSelection();
    else
        QTableView::selectRow(row);
}

void DesignList::openMenu(const QModelIndex &index)
{
    const QRect cell = visualRect(index);
    const QPoint at = viewport()->mapToGlobal(cell.bottomLeft());
    const QPersistentModelIndex persistent(index);
    Menu::popUp(this, at, [this, persistent](Menu &menu) {
        const int row = persistent.row(), column = persistent.column();
        if (m_rows->kind(column) == CellKind::chips) {
            const QStringList chosen = m_rows->chips(row, column);
            for (const QString &name : chosen)
                menu.addChecked(name, true, [=, this] { m_rows->toggleChip(row, column, name); });
            if (!chosen.isEmpty())
                menu.addSeparator();
            for (const QString &name : m_rows->chipChoices(row, column)) {
                if (!chosen.contains(name))
                    menu.add(name, [=, this] { m_rows->toggleChip(row, column, name); });
            }
            if (menu.isEmpty())
                menu.addNote("No columns to choose from");
            return;
        }
        const DesignRows::Choices choices = m_rows->choices(row, column);
        for (const QString &item : choices.items) {
            if (item == "-") {
                menu.addSeparator();
                continue;
            }
            menu.addChecked(item, item == choices.current, [=, this] {
                m_rows->choose(row, column, item);
                emit m_rows->dataChanged(m_rows->index(row, 0), m_rows->index(row, m_rows->columnCount() - 1));
            });
        }
        if (choices.items.isEmpty())
            menu.addNote("Nothing to choose from");
    });
}

void DesignList::dropEvent(QDropEvent *event)
{
    const int from = selectedRow();
    if (event->source() != this || from < 0) {
        event->ignore();
        return;
    }
    const QModelIndex over = indexAt(event->position().toPoint());
    int to = over.isValid() ? over.row() : m_rows->rowCount();
    if (over.isValid() && event->position().y() > visualRect(over).center().y())
        ++to;
    if (to != from && to != from + 1)
        m_rows->moveRows({}, from, 1, {}, to);
    // Not a move for the view, which would then remove the dragged row itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DesignList::keyPressEvent(QKeyEvent *event)
{
    const bool opens =
        event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    const QModelIndex current = currentIndex();
    if (opens && state() != EditingState && current.isValid() && (m_rows->flags(current) & Qt::ItemIsEnabled)) {
        switch (m_rows->kind(current.column())) {
        case CellKind::check:
            m_rows->setData(current, m_rows->isChecked(current.row(), current.column()) ? Qt::Unchecked : Qt::Checked,
                            Qt::CheckStateRole);
            break;
        case CellKind::menu:
        case CellKind::chips:
            openMenu(current);
            break;
        case CellKind::remove:
            break;
        default:
            edit(current);
        }
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && state() != EditingState
        && selectedRow() >= 0 && (m_rows->flags(m_rows->index(selectedRow(), 0)) & Qt::ItemIsEnabled)) {
        m_rows->removeRowAt(selectedRow());
        return;
    }
    QTableView::keyPressEvent(event);
}

void bindAddKey(DesignList *list, Button *add, const UIText &tip)
{
    add->tip(tip + " (⌥⌘A)");
    addShortcut(list, "⌥⌘A", [add] {
        if (add->isEnabled())
            add->click();
    });
}

void DesignList::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
}

} // namespace tovra
