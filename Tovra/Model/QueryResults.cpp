#include "Tovra/Model/QueryResults.h"

#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/NativeText.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Shape.h"
#include "TovraCore/Schema/TableColumns.h"

namespace tovra {

namespace {

TableRows readOnlyRows(QueryResult result, const QString &reason)
{
    return {.result = std::move(result), .key = RowKey::none(reason)};
}

constexpr auto notPlain = "Read-only: result isn't a plain single-table SELECT";

QString titleOf(const Script::Output &output)
{
    const auto source = output.isTableRows ? TableRows::source(output.result) : std::nullopt;
    return source ? source->second : SQL::leadingKeyword(output.result.sql).value_or("Result");
}

bool describes(const TableInfo &table, const QueryResult &result)
{
    return std::ranges::all_of(result.columns, [&](const QueryResult::Column &column) {
        return column.orgName.isEmpty() || table.column(column.orgName);
    });
}

/// A temporary table comes back without columns.
TableInfo loadTable(MySQLClient &client, const QString &schema, const QString &name)
{
    TableInfo table = loadTableColumns(client, schema, name);
    const auto type = client.scalar("SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                    + SQL::literal(schema) + " AND TABLE_NAME = " + SQL::literal(name));
    table.isView = type && type->contains("VIEW");
    return table;
}

bool hasRows(const StatementResult *result)
{
    return result->result().isResultSet();
}

} // namespace

StatementResult::StatementResult(ConnectionSession &session, WorkspaceTab tab, Script::Output output, QObject *parent)
    : ResultState(session, std::move(tab), parent), m_output(std::move(output)), m_title(titleOf(m_output))
{
    m_isPrepared = !m_output.isTableRows || !TableRows::source(m_output.result);
    setRows(readOnlyRows(std::exchange(m_output.result, {}), m_isPrepared ? notPlain : ""));
    connect(this, &ResultState::committed, this, &StatementResult::reload);
}

std::optional<QString> StatementResult::limitNote() const
{
    if (result().truncated)
        return "Cut off at " + counted(result().rowCount(), "row");
    if (m_output.addedLimit && result().rowCount() >= *m_output.addedLimit)
        return "Limited to " + counted(*m_output.addedLimit, "row");
    return std::nullopt;
}

std::optional<QString> StatementResult::editNote() const
{
    if (const auto reason = note())
        return reason->text;
    return isEditable() ? std::optional(nativeText("Editable · double-click a cell, ⌘S to commit")) : std::nullopt;
}

void StatementResult::prepareEditing(bool trustsCatalog)
{
    if (std::exchange(m_isPrepared, true) || session().profile().readOnly)
        return;
    const auto source = *TableRows::source(result());
    const TableInfo *known = session().catalog().table(source.second, source.first);
    if (trustsCatalog && known && describes(*known, result()))
        return adoptTable(*known);
    if (session().state() != ConnectionSession::State::connected)
        return;
    m_load = session().run(
        this, {}, [source](MySQLClient &client) { return loadTable(client, source.first, source.second); },
        [this](Outcome<TableInfo> table) {
            if (table)
                adoptTable(*table);
            else
                setRows(readOnlyRows(result(), "Read-only: " + table.error()));
        });
}

void StatementResult::adoptTable(const TableInfo &table)
{
    m_table = table;
    if (table.isView)
        setRows(readOnlyRows(result(), notPlain));
    else if (!describes(table, result()))
        setRows(readOnlyRows(result(), "Read-only: the table is temporary or has changed"));
    else
        setRows(TableRows::over(result(), table));
}

void StatementResult::reload()
{
    emit session().tableRowsChanged(m_table.schema, m_table.name);
    if (SQL::hasSideEffects(result().sql))
        return;
    setLoading(true);
    m_load = session().run(
        this, {m_output.database}, [sql = result().sql](MySQLClient &client) { return client.query(sql); },
        [this](Outcome<QueryResult> fresh) {
            if (fresh)
                return setRows(TableRows::over(std::move(*fresh), m_table));
            setLoading(false);
            setError("Saved, but the rows couldn't be read again: " + fresh.error());
        });
}

void StatementResult::reset()
{
    m_load = {};
    m_isPrepared = true;
    ResultState::reset();
}

QueryResults::QueryResults(ConnectionSession &session, WorkspaceTab tab, QObject *parent)
    : QObject(parent), m_session(session), m_tab(std::move(tab))
{}

qsizetype QueryResults::selectedIndex() const
{
    return m_selected ? std::ranges::find(m_results, m_selected) - m_results.begin() : 0;
}

void QueryResults::select(qsizetype index)
{
    if (index < 0 || index >= count() || m_results[index] == m_selected)
        return;
    m_followsRun = false;
    m_selected->finishEditing();
    m_selected->setSelection({});
    setSelected(m_results[index]);
}

void QueryResults::setSelected(StatementResult *result)
{
    const bool isAnother = std::exchange(m_selected, result) != result;
    if (result && !m_isLocked)
        result->prepareEditing(m_trustsCatalog);
    emit changed();
    if (isAnother && m_session.selectedTab() == m_tab)
        emit m_session.selectedResultChanged();
}

void QueryResults::replace(std::vector<Script::Output> outputs)
{
    for (StatementResult *result : std::exchange(m_results, {}))
        result->deleteLater();
    m_omittedCount = 0;
    m_followsRun = true;
    append(std::move(outputs));
}

void QueryResults::append(std::vector<Script::Output> outputs)
{
    for (Script::Output &output : outputs) {
        auto *result = m_results.emplace_back(new StatementResult(m_session, m_tab, std::move(output), this));
        connect(result, &ResultState::rowsReplaced, this, [this, result] { result->setLoading(m_isLocked); });
        trim();
    }
    if (!m_followsRun || m_results.empty())
        return setSelected(m_results.empty() ? nullptr : m_selected);
    const auto lastWithRows = std::find_if(m_results.rbegin(), m_results.rend(), hasRows);
    setSelected(lastWithRows == m_results.rend() ? m_results.back() : *lastWithRows);
}

void QueryResults::trim()
{
    const auto cells = [this] {
        qsizetype total = 0;
        for (const StatementResult *result : m_results)
            total += result->rowCount() * result->columnCount();
        return total;
    };
    const auto isSpare = [this](const StatementResult *result) {
        return result != m_results.back() && (m_followsRun || result != m_selected);
    };
    while (count() > maxCount || cells() > maxCells) {
        auto spare = std::ranges::find_if(
            m_results, [&](auto *result) { return isSpare(result) && hasRows(result) == (count() <= maxCount); });
        if (spare == m_results.end())
            spare = std::ranges::find_if(m_results, isSpare);
        if (spare == m_results.end())
            return;
        (*spare)->deleteLater();
        m_results.erase(spare);
        ++m_omittedCount;
    }
}

void QueryResults::lock()
{
    m_isLocked = true;
    for (StatementResult *result : m_results)
        result->setLoading(true);
}

void QueryResults::unlock(bool trustsCatalog)
{
    m_isLocked = false;
    m_trustsCatalog = trustsCatalog;
    for (StatementResult *result : m_results)
        result->setLoading(false);
    setSelected(m_selected);
}

qsizetype QueryResults::pendingChangeCount() const
{
    qsizetype total = 0;
    for (StatementResult *result : m_results) {
        result->finishEditing();
        total += result->edits().changeCount();
    }
    return total;
}

bool QueryResults::isCommitting() const
{
    return std::ranges::any_of(m_results, &ResultState::isCommitting);
}

} // namespace tovra
