#include "Tovra/Workspace/RowInspector.h"

#include "Tovra/DataGrid/GridModel.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

namespace tovra {

/// One cell. It remembers which, so that what was typed goes there even when the selection has moved on.
class RowInspector::Field : public QWidget
{
public:
    explicit Field(QWidget *parent) : QWidget(parent)
    {
        m_type->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_open->small()->onClick([this] {
            if (isCurrent())
                ValueViewer::open(this, *m_state, m_row, m_column);
        });
        Column{
            Row{m_key, m_name, grow(m_type), m_open}.spacing(6).margins(2, 0, 0, 0),
            m_value,
            Row{m_description}.margins(2, 0),
        }
            .spacing(2)
            .attachTo(this);
        connect(m_value, &QLineEdit::editingFinished, this, [this] { stage(); });
        addFocusShortcut(m_value, "Esc", [this] {
            m_value->setModified(false);
            showValue();
        });
    }

    void showCell(ResultState &state, qsizetype row, qsizetype column)
    {
        if (&state != m_state) {
            disconnect(m_finishing);
            m_finishing = connect(&state, &ResultState::editorsMustFinish, this, [this] { stage(); });
        }
        // Another row of the same rows keeps the column's name, which needn't be set again.
        const bool isSameColumn = &state == m_state && state.generation() == m_generation && column == m_column;
        m_state = &state;
        m_generation = state.generation();
        m_row = row;
        m_column = column;

        const QueryResult::Column &origin = state.rows().result.columns[column];
        // The type is known once the catalog is.
        const ColumnInfo *info = state.columnInfo(column);
        m_type->setText(info ? info->type : QString());
        if (!isSameColumn) {
            m_key->setVisible(origin.isPrimaryKey);
            m_name->setText(origin.name);
            named(m_value, "field:" + origin.name, origin.name);
            named(m_open, "open:" + origin.name, "Open " + origin.name + " in the viewer");
        }
        if (const bool isModified = state.mark(row, column) == CellMark::modified; isModified != m_showsModified) {
            m_showsModified = isModified;
            m_name->setInk(isModified ? Palette::warning : Palette::text);
        }
        if (!m_value->isModified())
            showValue();
    }

    bool isShowing(const ResultState *state, qsizetype row) const
    {
        return isCurrent() && state == m_state && row == m_row;
    }

    /// Whether it shows this column of these rows, whichever row.
    bool holds(const ResultState &state, qsizetype column) const
    {
        return &state == m_state && state.generation() == m_generation && column == m_column;
    }

    qsizetype column() const { return m_column; }
    /// Where Tab enters it, and where Shift+Tab does.
    QWidget *firstStop() const { return m_open; }
    QWidget *lastStop() const { return m_value; }
    /// As tall as it is with its description line shown.
    int tallestHeight() const
    {
        return sizeHint().height() + (m_description->isVisibleTo(this) ? 0 : m_description->sizeHint().height() + 2);
    }

    void stage()
    {
        if (!m_value->isModified())
            return;
        m_value->setModified(false);
        if (isCurrent() && m_value->text() != m_state->value(m_row, m_column).value_or(QString()))
            m_state->edit(m_row, m_column, m_value->text());
    }

private:
    bool isCurrent() const { return m_state && m_state->generation() == m_generation && m_row < m_state->rowCount(); }

    void showValue()
    {
        // Every field is laid out again for every row that is selected, so long text is left to the viewer.
        constexpr qsizetype longest = 4000;
        if (!isCurrent())
            return;
        const CellView bytes = m_state->bytes(m_row, m_column);
        const ValueType type = m_state->type(m_row, m_column);
        const bool isLong = bytes && bytes->size() > longest;
        m_value->showText(!bytes ? QString() : isLong ? cellText(*bytes, type) : displayText(*bytes, type));
        m_value->setPlaceholderText(bytes ? "" : "NULL");
        m_value->setReadOnly(isLong || !m_state->canEditAsText(m_row, m_column));

        const QString binary = binaryDescription(bytes, type);
        m_description->setText(isLong && binary.isEmpty() ? "Text · " + byteCount(bytes->size()) : binary);
        m_description->setVisible(!m_description->text().isEmpty());
    }

    QPointer<ResultState> m_state;
    QMetaObject::Connection m_finishing;
    quint64 m_generation = 0;
    qsizetype m_row = 0;
    qsizetype m_column = 0;
    std::optional<bool> m_showsModified;

    SymbolView *m_key = new SymbolView("key.fill", Palette::warning, 11);
    Label *m_name = (new Label({}, TextStyle::callout))->weight(QFont::Medium)->eliding();
    Label *m_type = (new Label({}, TextStyle::caption, Palette::tertiary))->monospaced()->eliding();
    Button *m_open = iconButton("arrow.up.left.and.arrow.down.right", "Open in the viewer");
    TextField *m_value = (new TextField)->monospaced();
    Label *m_description = (new Label({}, TextStyle::subheadline, Palette::secondary))->eliding();
};

/// The fields of a row, one below the other, scrolled a field at a time. Only those on screen are widgets, which
/// are used again for other columns as the list scrolls, so that a row of a thousand columns costs no more to show
/// than one of ten. The field that has the focus keeps its column while it is scrolled out of sight.
class RowInspector::FieldList : public QAbstractScrollArea
{
public:
    FieldList()
    {
        setObjectName("inspectorFields");
        setFrameShape(NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(1);
        // Other type sizes make other heights.
        Theme::follow(this, [this] { arrange(); });
    }

    /// Shows the row's fields, staging what any field shows of another row first.
    void showRow(ResultState &state, qsizetype row)
    {
        if (&state != m_state || state.generation() != m_generation)
            verticalScrollBar()->setValue(0);
        m_state = &state;
        m_generation = state.generation();
        m_row = row;
        arrange();
    }

    /// Stages what the fields hold for rows other than this one.
    void stageAllBut(const ResultState *state, qsizetype row)
    {
        for (Field *field : m_fields) {
            if (!field->isShowing(state, row))
                field->stage();
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        arrange();
    }

    void scrollContentsBy(int, int) override { arrange(); }

    bool focusNextPrevChild(bool next) override
    {
        // From field to field in the order of the columns, scrolling to those out of sight.
        QWidget *focused = QApplication::focusWidget();
        const auto holder = std::ranges::find_if(m_fields, [&](Field *field) { return field->isAncestorOf(focused); });
        if (holder == m_fields.end() || !m_state)
            return QAbstractScrollArea::focusNextPrevChild(next);
        Field *field = *holder;
        const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        if (focused != (next ? field->lastStop() : field->firstStop())) {
            (next ? field->lastStop() : field->firstStop())->setFocus(reason);
            return true;
        }
        const qsizetype to = field->column() + (next ? 1 : -1);
        if (to < 0 || to >= m_state->columnCount())
            return QAbstractScrollArea::focusNextPrevChild(next);
        if (Field *target = reveal(to))
            (next ? target->firstStop() : target->lastStop())->setFocus(reason);
        return true;
    }

private:
    static constexpr int inset = 12, top = 8, spacing = 8;

    /// Scrolls until the column's field is on screen, and gives it.
    Field *reveal(qsizetype column)
    {
        QScrollBar *bar = verticalScrollBar();
        if (column < bar->value())
            bar->setValue(int(column));
        for (int tries = 0; tries < 64; ++tries) {
            arrange();
            for (Field *field : m_fields) {
                if (field->holds(*m_state, column) && field->isVisible()
                    && field->geometry().bottom() < viewport()->height())
                    return field;
            }
            if (bar->value() >= bar->maximum() || bar->value() >= column)
                break;
            bar->setValue(bar->value() + 1);
        }
        const auto shown = std::ranges::find_if(m_fields, [&](Field *field) { return field->holds(*m_state, column); });
        return shown == m_fields.end() ? nullptr : *shown;
    }

    /// Lays out the fields from the first one scrolled to, down to the bottom of the view.
    void arrange()
    {
        if (!m_state || m_generation != m_state->generation())
            return;
        const qsizetype count = m_state->columnCount();
        QWidget *focused = QApplication::focusWidget();
        Field *keeper = nullptr;
        std::vector<Field *> free;
        for (Field *field : m_fields) {
            if (field->isAncestorOf(focused) && field->holds(*m_state, field->column()) && field->column() < count)
                keeper = field;
            else
                free.push_back(field);
        }
        const qsizetype first =
            std::clamp<qsizetype>(verticalScrollBar()->value(), 0, std::max<qsizetype>(count - 1, 0));
        const int width = viewport()->width() - 2 * inset, bottom = viewport()->height();
        std::vector<Field *> placed;
        int y = top;
        for (qsizetype column = first; column < count && y < bottom; ++column) {
            // A field that already shows the column keeps it.
            Field *field = keeper && keeper->column() == column ? keeper : nullptr;
            if (!field) {
                const auto same = std::ranges::find_if(free, [&](Field *f) { return f->holds(*m_state, column); });
                if (same != free.end()) {
                    field = *same;
                    free.erase(same);
                }
            }
            if (!field) {
                field = free.empty() ? m_fields.emplace_back(new Field(viewport())) : takeLast(free);
                field->stage();
            }
            field->showCell(*m_state, m_row, column);
            const int height = field->sizeHint().height();
            field->setGeometry(inset, y, width, height);
            field->show();
            placed.push_back(field);
            y += height + spacing;
        }
        if (keeper && std::ranges::find(placed, keeper) == placed.end()) {
            // Out of sight, where it keeps the focus and what is typed goes to its own column.
            keeper->showCell(*m_state, m_row, keeper->column());
            keeper->setGeometry(inset, -keeper->sizeHint().height() - top, width, keeper->sizeHint().height());
            keeper->show();
        }
        for (Field *field : free) {
            if (std::ranges::find(placed, field) == placed.end() && field != keeper)
                field->hide();
        }
        for (size_t index = 1; index < placed.size(); ++index)
            setTabOrder(placed[index - 1]->lastStop(), placed[index]->firstStop());
        updateRange(count, placed.empty() ? 0 : placed.front()->tallestHeight());
    }

    /// The last page scrolls to where the last fields fit even with their descriptions shown.
    void updateRange(qsizetype count, int tallest)
    {
        const int fit = tallest > 0 ? std::max(1, (viewport()->height() - top) / (tallest + spacing)) : 1;
        QScrollBar *bar = verticalScrollBar();
        bar->setPageStep(fit);
        // A range that shrank below the field at the top scrolls, and lays the fields out again.
        bar->setRange(0, int(std::max<qsizetype>(0, count - fit)));
    }

    static Field *takeLast(std::vector<Field *> &fields)
    {
        Field *field = fields.back();
        fields.pop_back();
        return field;
    }

    QPointer<ResultState> m_state;
    quint64 m_generation = 0;
    qsizetype m_row = 0;
    std::vector<Field *> m_fields;
};

RowInspector::RowInspector(ConnectionSession &session)
    : m_session(&session), m_title(new Label({}, TextStyle::headline)),
      m_detail((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding()), m_mark(new Pill),
      m_list(new FieldList), m_empty(new StateView)
{
    auto *close = iconButton("xmark", "Hide the inspector (⌥⌘I)")->small()->onClick([] {
        emit AppEvents::shared().toggleInspector();
    });
    auto *header = Row{m_title, m_detail, stretch, m_mark, close}.spacing(6).margins(14, 0, 12, 0).widget();
    Theme::follow(header, [header] { header->setFixedHeight(Metrics::controlHeight() + 8); });
    Column{header, new Hairline, grow(m_list), grow(m_empty)}.spacing(0).attachTo(named(this, "inspector"));
    m_empty->showEmpty("sidebar.right", "No row selected", "Select a row to see its fields.");

    connect(&session, &ConnectionSession::tabsChanged, this, &RowInspector::refresh);
    connect(&session, &ConnectionSession::selectedResultChanged, this, &RowInspector::refresh);
}

void RowInspector::refresh()
{
    if (!isVisible() || !m_session)
        return;
    ResultState *state = m_session->selectedResult();
    const qsizetype row = state && !state->selection().empty() ? *state->selection().begin() : -1;
    // Staging comes back here, and may change the fields.
    m_list->stageAllBut(state, row);

    showTitle(row >= 0 ? state : nullptr);
    if (row >= 0)
        m_list->showRow(*state, row);
    m_list->setVisible(row >= 0);
    m_empty->setVisible(row < 0);
}

void RowInspector::showTitle(const ResultState *state)
{
    m_mark->hide();
    m_detail->clear();
    if (!state)
        return m_title->setText("Inspector");

    const qsizetype row = *state->selection().begin();
    const CellMark mark = state->mark(row, 0);
    m_title->setText(mark == CellMark::inserted ? QString("New row") : "Row " + grouped(row + 1));
    if (const qsizetype selected = std::ssize(state->selection()); selected > 1)
        m_detail->setText("first of " + grouped(selected) + " selected");
    if (mark == CellMark::deleted)
        m_mark->set("To be deleted", Palette::danger);
    else if (!state->isEditable())
        m_mark->set("Read-only", Palette::secondary, "lock");
    m_mark->setVisible(mark == CellMark::deleted || !state->isEditable());
}

} // namespace tovra
