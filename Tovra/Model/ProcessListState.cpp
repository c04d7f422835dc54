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

/// What the grid shows of a listing: Tovra's own connections marked in a column of their own, before the server's.
QueryResult shownRows(const QueryResult &all, bool hidesSleeping, const std::set<qint64> &ownIDs)
{
    const QStringList names = all.columnNames();
    const auto position = [&](const char *name) {
        const qsizetype found = names.indexOf(name);
        return found < 0 ? std::nullopt : std::optional(found);
    };
    const auto command = position("Command"), id = position("Id");
    QueryResult shown;
    shown.sql = all.sql;
    shown.columns = all.columns;
    shown.columns.insert(shown.columns.begin(), {.name = "Opened by"});
    static const QByteArray tovra = "Tovra";
    std::vector<CellView> cells(size_t(all.columnCount()) + 1);
    for (qsizetype row = 0; row < all.rowCount(); ++row) {
        if (hidesSleeping && command) {
            const CellView value = all.bytes(row, *command);
            if (value && (*value == "Sleep" || *value == "Daemon"))
                continue;
        }
        for (qsizetype column = 0; column < all.columnCount(); ++column)
            cells[size_t(column) + 1] = all.bytes(row, column);
        const bool isOwn = id && ownIDs.contains(all.text(row, *id).value_or(QString()).toLongLong());
        cells.front() = isOwn ? CellView(tovra) : CellView(QByteArrayView());
        shown.appendRow(cells);
    }
    return shown;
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
    const auto list = [profile = m_session.profile(), hides = m_hidesSleeping](MySQLClient &client) {
        return prepared(masked(client.query("SHOW FULL PROCESSLIST", rowLimit)), profile, hides);
    };
    m_listing = m_connection.run(this, QueryOrigin::app, list,
                                 [this](Outcome<Listing> listing) { finishListing(std::move(listing)); });
}

void ProcessListState::finishListing(Outcome<Listing> listing)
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

ProcessListState::Listing ProcessListState::prepared(QueryResult masked, const ConnectionProfile &profile,
                                                     bool hidesSleeping)
{
    Listing listing{std::move(masked), hidesSleeping, MySQLClient::ownConnectionIDs(profile)};
    listing.shown = shownRows(listing.all, hidesSleeping, listing.ownIDs);
    listing.shownHash = hashOf(listing.shown);
    return listing;
}

void ProcessListState::showListing(Listing listing)
{
    m_all = std::move(listing.all);
    m_columns = m_all.columnNames();
    m_ownIDs = std::move(listing.ownIDs);
    m_error.reset();
    if (listing.hidesSleeping == m_hidesSleeping)
        showShown(std::move(listing.shown), listing.shownHash);
    else
        showRows();
    emit changed();
}

void ProcessListState::showListing(QueryResult listing)
{
    showListing(prepared(std::move(listing), m_session.profile(), m_hidesSleeping));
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
    const QueryResult shown = shownRows(m_all, m_hidesSleeping, m_ownIDs);
    showShown(shown, hashOf(shown));
}

void ProcessListState::showShown(QueryResult shown, size_t hash)
{
    const auto id = column("Id");
    RowSet selection;
    if (id && !m_selectedIDs.isEmpty()) {
        const QSet<QString> ids(m_selectedIDs.begin(), m_selectedIDs.end());
        for (qsizetype row = 0; row < shown.rowCount(); ++row) {
            if (ids.contains(shown.text(row, *id + 1).value_or(QString())))
                selection.insert(row);
        }
    }
    m_isShowing = true;
    if (hash != m_shownHash || shown.columns != m_grid.rows().result.columns) {
        m_shownHash = hash;
        m_grid.setRows({std::move(shown)});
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
    if (m_selectedIDs.isEmpty())
        return plan;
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
