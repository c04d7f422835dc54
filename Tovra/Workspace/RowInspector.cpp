#include "Tovra/Workspace/RowInspector.h"

#include "Tovra/DataGrid/GridModel.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

/// One cell. It remembers which, so that what was typed goes there even when the selection has moved on.
class RowInspector::Field : public QWidget
{
public:
    Field()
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

RowInspector::RowInspector(ConnectionSession &session)
    : m_session(&session), m_title(new Label({}, TextStyle::headline)),
      m_detail((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding()), m_mark(new Pill),
      m_list(Column{}.spacing(8).widget()), m_scroller(new ScrollArea(Column{m_list, stretch}.margins(12, 8).widget())),
      m_empty(new StateView)
{
    auto *close = iconButton("xmark", "Hide the inspector (⌥⌘I)")->small()->onClick([] {
        emit AppEvents::shared().toggleInspector();
    });
    auto *header = Row{m_title, m_detail, stretch, m_mark, close}.spacing(6).margins(14, 0, 12, 0).widget();
    Theme::follow(header, [header] { header->setFixedHeight(Metrics::controlHeight() + 8); });
    Column{header, new Hairline, grow(m_scroller), grow(m_empty)}.spacing(0).attachTo(named(this, "inspector"));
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
    for (size_t index = 0; index < m_fields.size(); ++index) {
        if (!m_fields[index]->isShowing(state, row))
            m_fields[index]->stage();
    }

    showTitle(row >= 0 ? state : nullptr);
    if (row >= 0)
        showFields(*state, row);
    m_scroller->setVisible(row >= 0);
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

void RowInspector::showFields(ResultState &state, qsizetype row)
{
    for (; std::ssize(m_fields) > state.columnCount(); m_fields.pop_back()) {
        m_fields.back()->hide();
        m_fields.back()->deleteLater();
    }
    while (std::ssize(m_fields) < state.columnCount())
        m_list->layout()->addWidget(m_fields.emplace_back(new Field));
    for (qsizetype column = 0; column < state.columnCount(); ++column)
        m_fields[column]->showCell(state, row, column);
}

} // namespace tovra
