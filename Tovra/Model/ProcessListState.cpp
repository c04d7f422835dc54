#include "Tovra/Model/ProcessListState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Redaction.h"

namespace tovra {

namespace {

size_t hashOf(const QueryResult &rows)
{
    size_t hash = qHash(rows.columnNames());
    for (qsizetype row = 0; row < rows.rowCount(); ++row) {
        for (qsizetype column = 0; column < rows.columnCount(); ++column) {
            const CellView cell = rows.bytes(row, column);
            hash = qHashMulti(hash, cell.has_value(), cell ? qHash(*cell) : 0);
        }
    }
    return hash;
}

} // namespace

ProcessListState::ProcessListState(ConnectionSession &session, QObject *parent)
    : QObject(parent), m_session(session), m_connection(session.profile()),
      m_grid(session, {WorkspaceTab::Kind::server}, this)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_auto || m_all.rowCount() == 0)
            refresh();
        else
            m_timer.start();
    });
    connect(&m_grid, &ResultState::changed, this, &ProcessListState::adoptGridSelection);
    refresh();
}

void ProcessListState::setHidesSleeping(bool hides)
{
    if (assign(m_hidesSleeping, hides)) {
        showRows();
        emit changed();
    }
}

void ProcessListState::setRefreshesAutomatically(bool refreshes)
{
    if (assign(m_auto, refreshes))
        emit changed();
}

void ProcessListState::setSelectedIDs(const QStringList &ids)
{
    if (!assign(m_selectedIDs, ids))
        return;
    showRows();
    emit changed();
}

void ProcessListState::refresh()
{
    if (m_listing.isRunning())
        return;
    const auto list = [](MySQLClient &client) { return masked(client.query("SHOW FULL PROCESSLIST", rowLimit)); };
    m_listing = m_connection.run(this, QueryOrigin::app, list,
                                 [this](Outcome<QueryResult> listing) { finishListing(std::move(listing)); });
}

void ProcessListState::finishListing(Outcome<QueryResult> listing)
{
    m_timer.start();
    if (!listing) {
        m_error = listing.error();
        emit changed();
        return;
    }
    showListing(std::move(*listing));
}

QueryResult ProcessListState::masked(const QueryResult &listing)
{
    const std::optional<qsizetype> info = listing.columnIndex("Info");
    if (!info)
        return listing;
    QueryResult result;
    result.sql = listing.sql;
    result.columns = listing.columns;
    std::vector<CellView> cells(size_t(listing.columnCount()));
    for (qsizetype row = 0; row < listing.rowCount(); ++row) {
        for (qsizetype column = 0; column < listing.columnCount(); ++column)
            cells[size_t(column)] = listing.bytes(row, column);
        QByteArray maskedInfo;
        if (const CellView statement = cells[size_t(*info)]) {
            maskedInfo = SQL::redactingSecrets(QString::fromUtf8(*statement)).toUtf8();
            cells[size_t(*info)] = CellView(maskedInfo);
        }
        result.appendRow(cells);
    }
    return result;
}

void ProcessListState::showListing(QueryResult listing)
{
    m_all = std::move(listing);
    m_columns = m_all.columnNames();
    m_ownIDs = MySQLClient::ownConnectionIDs(m_session.profile());
    m_error.reset();
    showRows();
    emit changed();
}

std::optional<qsizetype> ProcessListState::column(const QString &name) const
{
    const auto found = std::ranges::find(m_columns, name);
    return found == m_columns.end() ? std::nullopt : std::optional(found - m_columns.begin());
}

QString ProcessListState::shownText(qsizetype row, const QString &name) const
{
    const auto position = column(name);
    return position ? m_grid.rows().result.text(row, *position + 1).value_or(QString()) : QString();
}

void ProcessListState::showRows()
{
    const auto command = column("Command");
    const auto id = column("Id");
    QueryResult shown;
    shown.sql = m_all.sql;
    shown.columns = m_all.columns;
    // Tovra's own connections are marked in a column of their own, before the server's.
    shown.columns.insert(shown.columns.begin(), {.name = "Opened by"});
    static const QByteArray tovra = "Tovra";
    std::vector<CellView> cells(size_t(m_all.columnCount()) + 1);
    for (qsizetype row = 0; row < m_all.rowCount(); ++row) {
        if (m_hidesSleeping && command) {
            const CellView value = m_all.bytes(row, *command);
            if (value && (*value == "Sleep" || *value == "Daemon"))
                continue;
        }
        for (qsizetype column = 0; column < m_all.columnCount(); ++column)
            cells[size_t(column) + 1] = m_all.bytes(row, column);
        const bool isOwn = id && m_ownIDs.contains(m_all.text(row, *id).value_or(QString()).toLongLong());
        cells.front() = isOwn ? CellView(tovra) : CellView(QByteArrayView());
        shown.appendRow(cells);
    }

    RowSet selection;
    if (id) {
        const QSet<QString> ids(m_selectedIDs.begin(), m_selectedIDs.end());
        for (qsizetype row = 0; row < shown.rowCount(); ++row) {
            if (ids.contains(shown.text(row, *id + 1).value_or(QString())))
                selection.insert(row);
        }
    }
    m_isShowing = true;
    if (const size_t hash = hashOf(shown); hash != m_shownHash || shown.columns != m_grid.rows().result.columns) {
        m_shownHash = hash;
        m_grid.setRows({shown});
    }
    if (selection != m_grid.selection())
        m_grid.setSelection(selection);
    m_isShowing = false;
}

void ProcessListState::adoptGridSelection()
{
    if (m_isShowing)
        return;
    const QueryResult &shown = m_grid.rows().result;
    QStringList ids;
    for (const qsizetype row : m_grid.selection()) {
        if (row < shown.rowCount())
            ids << shownText(row, "Id");
    }
    if (assign(m_selectedIDs, ids))
        emit changed();
}

bool ProcessListState::isSystemThread(const QString &user, const QString &command)
{
    static const QStringList serverCommands = {"Daemon",   "Binlog Dump", "Binlog Dump GTID",
                                               "Slave_IO", "Slave_SQL",   "Slave_worker"};
    return user == "system user" || user == "event_scheduler" || serverCommands.contains(command);
}

ProcessListState::KillPlan ProcessListState::plan(bool query) const
{
    KillPlan plan{query};
    const QueryResult &shown = m_grid.rows().result;
    const QSet<QString> ids(m_selectedIDs.begin(), m_selectedIDs.end());
    // A statement may be megabytes long: only its start is read.
    const auto info = column("Info");
    for (qsizetype row = 0; row < shown.rowCount(); ++row) {
        const QString id = shownText(row, "Id");
        bool isNumber = false;
        const qint64 number = id.toLongLong(&isNumber);
        if (!isNumber || !ids.contains(id) || isSystemThread(shownText(row, "User"), shownText(row, "Command")))
            continue;
        QStringList parts{'#' + id, shownText(row, "User")};
        if (const QString database = shownText(row, "db"); !database.isEmpty())
            parts << database;
        parts << shownText(row, "Command");
        if (const CellView statement = info ? shown.bytes(row, *info + 1) : std::nullopt; statement) {
            if (const QString start = simplifiedStart(*statement, 59); !start.isEmpty())
                parts << start;
        }
        plan.targets.push_back({QString::number(number), parts.join(" · "), m_ownIDs.contains(number)});
    }
    return plan;
}

void ProcessListState::kill(const KillPlan &plan)
{
    if (isKilling() || plan.targets.empty())
        return;
    const auto killEach = [plan](MySQLClient &client) {
        QStringList failures;
        for (const Target &target : plan.targets) {
            try {
                client.query((plan.query ? "KILL QUERY " : "KILL ") + target.id);
            } catch (const ServerError &error) {
                if (error.number() != ServerError::unknownThread)
                    failures << '#' + target.id + ": " + error.message();
            } catch (const std::exception &error) {
                failures << '#' + target.id + ": " + errorText(error);
            }
        }
        return failures;
    };
    m_kill = m_connection.run(this, QueryOrigin::action, killEach, [this](Outcome<QStringList> failures) {
        const QString text = failures ? failures->join('\n') : failures.error();
        m_killError = text.isEmpty() ? std::nullopt : std::optional(text);
        m_listing.detach();
        refresh();
        emit changed();
    });
    emit changed();
}

} // namespace tovra
