#include "Tovra/Model/ResultState.h"

#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Server/ServerError.h"

namespace tovra {

namespace {

const Cell *pendingCell(const QueryResult &loaded, const TableEdits &edits, qsizetype row, qsizetype column)
{
    if (row >= loaded.rowCount())
        return &edits.insertedRows.at(row - loaded.rowCount()).at(column);
    const auto change = edits.changedCells.find({row, column});
    return change == edits.changedCells.end() ? nullptr : &change->second;
}

template <class Rows>
QueryResult picked(const QueryResult &loaded, const TableEdits &edits, Rows &&rows)
{
    QueryResult result;
    result.sql = loaded.sql;
    result.columns = loaded.columns;
    std::vector<CellView> values(loaded.columns.size());
    for (const qsizetype row : rows) {
        for (qsizetype column = 0; column < loaded.columnCount(); ++column) {
            const Cell *cell = pendingCell(loaded, edits, row, column);
            values[column] = cell ? cell->view() : loaded.bytes(row, column);
        }
        result.appendRow(values);
    }
    return result;
}

QueryResult afterSaving(const QueryResult &loaded, const TableEdits &edits)
{
    const auto stays = [&](qsizetype row) { return !edits.deletedRows.contains(row); };
    const qsizetype count = loaded.rowCount() + std::ssize(edits.insertedRows);
    return picked(loaded, edits, std::views::iota(qsizetype(0), count) | std::views::filter(stays));
}

/// "Data too long for column 'name'", without the " at row 1" that means the first row of its statement.
QString withoutStatementRow(const QString &message)
{
    static const QRegularExpression rowOfStatement(" at row \\d+$");
    return QString(message).remove(rowOfStatement);
}

QString commitFailure(const Outcome<QueryResult> &outcome)
{
    return outcome.errorAs<UncertainTransactionError>() ? outcome.error() : "Nothing was saved — " + outcome.error();
}

} // namespace

ResultState::ResultState(ConnectionSession &session, WorkspaceTab tab, QObject *parent)
    : QObject(parent), m_session(session), m_tab(std::move(tab))
{
    connect(&session, &ConnectionSession::endpointChanged, this, &ResultState::reset);
    connect(&session, &ConnectionSession::profileChanged, this, &ResultState::changed);
    connect(&session, &ConnectionSession::catalogChanged, this, &ResultState::changed);
    connect(this, &ResultState::changed, &session, [this] {
        if (m_session.selectedResult() == this)
            emit m_session.selectedResultChanged();
    });
}

ResultState::~ResultState()
{
    m_commit.detach();
}

void ResultState::setRows(TableRows rows)
{
    m_commit.detach();
    m_rows = std::move(rows);
    m_edits = TableEdits::over(m_rows);
    m_selection.clear();
    m_error.clear();
    m_isLoading = m_mayBeSaved = false;
    m_heldAction = {};
    ++m_generation;
    emit rowsReplaced();
    emit changed();
}

void ResultState::reset()
{
    setRows({});
}

const ColumnInfo *ResultState::columnInfo(qsizetype column) const
{
    const QueryResult::Column &origin = m_rows.result.columns.at(column);
    const TableInfo *table = m_session.catalog().table(origin.table, origin.schema);
    return table ? table->column(origin.orgName) : nullptr;
}

const Cell *ResultState::pending(qsizetype row, qsizetype column) const
{
    return pendingCell(m_rows.result, m_edits, row, column);
}

CellView ResultState::bytes(qsizetype row, qsizetype column) const
{
    const Cell *cell = pending(row, column);
    return cell ? cell->view() : m_rows.result.bytes(row, column);
}

ValueType ResultState::type(qsizetype row, qsizetype column) const
{
    const Cell *cell = pending(row, column);
    return cell ? cell->type : m_rows.result.columns[column].type;
}

std::optional<QString> ResultState::value(qsizetype row, qsizetype column) const
{
    const CellView cell = bytes(row, column);
    return cell ? std::optional(displayText(*cell, type(row, column))) : std::nullopt;
}

CellMark ResultState::mark(qsizetype row, qsizetype column) const
{
    if (row >= m_rows.result.rowCount())
        return CellMark::inserted;
    if (m_edits.deletedRows.contains(row))
        return CellMark::deleted;
    return pending(row, column) ? CellMark::modified : CellMark::normal;
}

CellView ResultState::Snapshot::bytes(qsizetype row, qsizetype column) const
{
    const Cell *cell = pendingCell(loaded, edits, row, column);
    return cell ? cell->view() : loaded.bytes(row, column);
}

ValueType ResultState::Snapshot::type(qsizetype row, qsizetype column) const
{
    const Cell *cell = pendingCell(loaded, edits, row, column);
    return cell ? cell->type : loaded.columns[column].type;
}

QueryResult ResultState::Snapshot::rows(const RowSet &rows) const
{
    return picked(loaded, edits, std::ranges::subrange(rows.begin(), rows.lower_bound(rowCount())));
}

void ResultState::setSelection(RowSet rows)
{
    std::erase_if(rows, [count = rowCount()](qsizetype row) { return row < 0 || row >= count; });
    if (assign(m_selection, std::move(rows)))
        emit changed();
}

void ResultState::setLoading(bool loading)
{
    if (loading)
        finishEditing();
    if (assign(m_isLoading, loading))
        emit changed();
}

void ResultState::setError(const QString &error)
{
    if (assign(m_error, error))
        emit changed();
}

std::optional<ResultState::Note> ResultState::note() const
{
    if (!m_rows.result.isResultSet())
        return std::nullopt;
    if (m_session.profile().readOnly)
        return Note{Note::Kind::readOnlyConnection, "Read-only connection"};
    const QString text = m_rows.key.note().value_or(QString());
    if (text.isEmpty() || (m_isLoading && !isEditable()))
        return std::nullopt;
    return Note{isEditable() ? Note::Kind::weakKey : Note::Kind::noKey, text};
}

bool ResultState::isEditable() const
{
    return m_edits.isEditable() && !m_session.profile().readOnly;
}

bool ResultState::canEdit(qsizetype row, qsizetype column) const
{
    return canEdit() && row >= 0 && row < rowCount() && m_edits.isEditable(column)
           && !m_edits.deletedRows.contains(row);
}

bool ResultState::canEditAsText(qsizetype row, qsizetype column) const
{
    if (!canEdit(row, column))
        return false;
    const CellView cell = bytes(row, column);
    return !cell || displaysExactly(*cell, type(row, column));
}

void ResultState::edit(qsizetype row, qsizetype column, const std::optional<QString> &text)
{
    if (!canEdit(row, column))
        return;
    if (const qsizetype loaded = m_rows.result.rowCount(); row < loaded)
        m_edits.set(row, column, Cell::fromText(text), m_rows.result.bytes(row, column));
    else
        m_edits.setInserted(row - loaded, column, Cell::fromText(text));
    emit changed();
}

void ResultState::deleteRows(RowSet rows)
{
    finishEditing();
    if (!canEdit())
        return;
    const qsizetype loaded = m_rows.result.rowCount();
    for (const qsizetype row : rows | std::views::reverse) {
        if (row >= loaded) {
            m_edits.removeInserted(row - loaded);
            // The rows behind it have moved up, and must not inherit its place in the selection.
            m_selection.erase(m_selection.lower_bound(row), m_selection.end());
        } else if (row >= 0) {
            m_edits.toggleDelete(row);
        }
    }
    emit changed();
}

void ResultState::addRow()
{
    finishEditing();
    if (!canEdit())
        return;
    m_edits.addRow();
    m_selection = {rowCount() - 1};
    emit changed();
}

void ResultState::discard()
{
    finishEditing();
    if (isCommitting())
        return;
    m_edits.discard();
    m_selection.erase(m_selection.lower_bound(rowCount()), m_selection.end());
    // What may have been saved is worth knowing until the rows are loaded again.
    if (!std::exchange(m_mayBeSaved, false))
        m_error.clear();
    emit changed();
}

void ResultState::askToDiscard(std::function<void()> action)
{
    finishEditing();
    if (isCommitting())
        return;
    if (!m_edits.hasChanges())
        return action();
    m_heldAction = std::move(action);
    emit changed();
}

void ResultState::answerDiscard(bool discards)
{
    const std::function<void()> action = std::exchange(m_heldAction, {});
    if (action && discards && !isCommitting()) {
        discard();
        action();
    }
}

bool ResultState::commit(std::function<void(bool saved)> done)
{
    finishEditing();
    if (isBusy() || !m_edits.hasChanges())
        return false;
    const auto save = [loaded = m_rows.result, edits = m_edits](MySQLClient &client) {
        qsizetype failed = -1;
        try {
            client.transaction(edits.statements(loaded), MySQLClient::Expect::oneRow, &failed);
        } catch (const ServerError &error) {
            // The server counts rows within its statement, which is about one row of the grid.
            if (failed < 0 || error.isConnectionLost())
                throw;
            throw ServerError(error.number(),
                              edits.statementRows(loaded).value(failed) + ": " + withoutStatementRow(error.message()));
        }
        return afterSaving(loaded, edits);
    };
    const auto finish = [self = QPointer(this), generation = m_generation, done](Outcome<QueryResult> outcome) {
        const bool saved = bool(outcome);
        if (self && self->m_generation == generation)
            self->finishCommit(std::move(outcome));
        else if (!saved)
            emit AppEvents::shared().toast(commitFailure(outcome));
        if (done)
            done(saved);
    };
    // The session is the owner, so that a failure is told even when these rows are gone by then.
    m_commit = m_session.run(&m_session, {.origin = QueryOrigin::grid}, save, finish);
    m_error.clear();
    emit changed();
    return true;
}

void ResultState::finishCommit(Outcome<QueryResult> saved)
{
    if (!saved) {
        m_mayBeSaved |= saved.errorAs<UncertainTransactionError>() != nullptr;
        m_error = commitFailure(saved);
        emit changed();
        return;
    }
    const qsizetype count = m_edits.changeCount();
    // Only the server knows the new rows' keys and what it made of the values.
    setRows({std::move(*saved), m_rows.schema, m_rows.table, RowKey::none("Saved. Reload to edit again")});
    emit committed(count);
}

} // namespace tovra
