#include "TovraCore/Server/MySQLClient.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Shape.h"
#include "TovraCore/Server/IssuedStatement.h"
#include "TovraCore/Server/StatementStopper.h"

#include <arpa/inet.h>

namespace tovra {

namespace {

TextRow attempt(Connector &connector, QByteArrayView sql)
{
    return unlessRefused([&] { return connector.run(sql); }).value_or(TextRow());
}

} // namespace

struct MySQLClient::State
{
    /// What the log says of a statement that succeeded.
    struct Counts
    {
        std::optional<qint64> rows;
        std::optional<qint64> affected;
        bool leftRows = false; ///< the reader stopped at its row limit, with rows still to come
    };

    /// Takes what it wants of the results, starting on the first.
    using Reader = std::function<Counts()>;

    State(Login given, std::stop_token stopConnecting)
        : login(std::move(given)), connector(login, {}, std::move(stopConnecting)),
          flavor(ServerFlavor::parse(connector.serverVersion())), database(login.profile.defaultSchema)
    {}

    IssuedStatement issue(QByteArrayView sql) const { return {sql, login.profile, database}; }
    void guard(IssuedStatement &statement) const;
    /// Guards, runs and logs a statement, and returns the seconds it took.
    double run(QByteArrayView sql, const Reader &read, const QString &failureSuffix = {});
    Counts exchange(const IssuedStatement &statement, const Reader &read);
    void abandonResults(StatementStopper &stopper);
    void followSession(const IssuedStatement &statement);
    /// One of our own statements, unlogged, which a stop ends like any other.
    void runStoppable(QByteArrayView sql);

    /// Hands on the rows of the result at hand, up to the limit. Stops there when the statement may leave the rest
    /// unsent, and else reads the rest and drops it. Returns whether there were more.
    bool readRows(const RowSink &onRow, qsizetype rowLimit);
    QueryResult readResult(const QString &sql, qsizetype rowLimit);
    qint64 runInTransaction(const QString &sql, Expect expect);
    bool rollBack();

    const Login login;
    Connector connector;
    const ServerFlavor flavor;
    bool foldsNameCase = false;
    std::optional<qint64> connectionID;
    QString database;
    std::stop_token stop;                   ///< of the innermost StopScope
    std::atomic<bool> killedByHand = false; ///< by `stopRunningQuery`, during this statement
    /// Whether the statement only reads, outside a transaction, so that the rows past a limit may be left unsent:
    /// ending it early then loses nothing. The first row past a limit also asks whether it counts rows for
    /// FOUND_ROWS().
    bool mayLeaveRows = false;
    QByteArrayView sent; ///< the statement under way
};

void MySQLClient::State::guard(IssuedStatement &statement) const
{
    if (const auto &reason = statement.violation(); reason && login.profile.readOnly) {
        statement.logFailure("Blocked: " + *reason);
        throw TovraError::readOnly(*reason);
    }
    // The bytes of "•" stand in every mask; looking for them first keeps the usual statement from being scanned.
    if (statement.bytes().contains("\xE2\x80\xA2") && SQL::holdsMaskedSecret(QString::fromUtf8(statement.bytes()))) {
        const QString refusal = "Its password is the mask •••••• that Tovra shows in place of passwords. Type the "
                                "real password there.";
        statement.logFailure("Blocked: " + refusal);
        throw TovraError::preflight(refusal);
    }
}

double MySQLClient::State::run(QByteArrayView sql, const Reader &read, const QString &failureSuffix)
{
    QByteArray rewritten;
    if (!connector.backslashEscapes() && OriginScope::current() != QueryOrigin::editor)
        sql = rewritten = SQL::withoutBackslashEscapes(sql);

    IssuedStatement statement = issue(sql);
    guard(statement);
    if (stop.stop_requested())
        throw TovraError::interrupted();
    try {
        const Counts counts = exchange(statement, read);
        statement.logSuccess(counts.rows, counts.affected);
    } catch (const std::exception &error) {
        statement.logFailure((wasStopped(error) ? "Stopped" : errorText(error)) + failureSuffix);
        if (wasStopped(error))
            throw TovraError::interrupted();
        throw;
    }
    const double elapsed = statement.elapsedSeconds();
    followSession(statement);
    return elapsed;
}

MySQLClient::State::Counts MySQLClient::State::exchange(const IssuedStatement &statement, const Reader &read)
{
    killedByHand = false;
    StatementStopper stopper(connector, login, connectionID, stop);
    const bool onlyReads = !statement.isWrite() || statement.keyword() == "DO";
    mayLeaveRows = onlyReads && !connector.inTransaction();
    sent = statement.bytes();
    Counts counts;
    try {
        connector.send(statement.bytes());
        counts = read();
        if (counts.leftRows)
            abandonResults(stopper);
        else
            connector.skipResults();
    } catch (...) {
        if (connector.hasMoreToRead()) {
            abandonResults(stopper);
            throw;
        }
        stopper.finish();
        if (!stopper.cutReason())
            throw;
        if (onlyReads && !connector.inTransaction())
            throw TovraError::interrupted();
        throw ServerError(
            ServerError::connectionLost,
            "Couldn't stop the statement, so the connection was closed. It may still be running on the server. "
                + *stopper.cutReason());
    }
    stopper.finish();

    // SLEEP and GET_LOCK answer a kill with a value instead of an error.
    if ((stopper.sentKill() || killedByHand) && onlyReads && (counts.rows || statement.keyword() == "DO")
        && !counts.leftRows)
        throw TovraError::interrupted();
    return counts;
}

/// A sink that gives up leaves rows to come, perhaps millions.
void MySQLClient::State::abandonResults(StatementStopper &stopper)
{
    stopper.start();
    try {
        connector.skipResults();
    } catch (const ServerError &) {
        // That is the kill. The caller wants to hear what its sink threw.
    }
}

void MySQLClient::State::followSession(const IssuedStatement &statement)
{
    try {
        if (const auto announced = connector.announcedDatabase())
            database = *announced;
        else if (statement.mayChangeDatabase())
            database = field(connector.run("SELECT DATABASE()"), 0);
        // Whatever a script's SET NAMES says, the text that follows is sent as UTF-8.
        if (OriginScope::current() == QueryOrigin::editor)
            connector.restoreCharacterSet();
    } catch (const ServerError &) {
        // The statement itself succeeded. Forgetting the database makes the next `use` select it again.
        database.clear();
    }
}

bool MySQLClient::State::readRows(const RowSink &onRow, qsizetype rowLimit)
{
    bool hadMore = false;
    for (qsizetype count = 0; const auto row = connector.nextRow();) {
        if (count < rowLimit) {
            onRow(*row);
            ++count;
            continue;
        }
        // The server is stopped rather than made to send what would be thrown away, unless it counts them for
        // FOUND_ROWS().
        if (!std::exchange(hadMore, true))
            mayLeaveRows = mayLeaveRows && !SQL::countsFoundRows(QString::fromUtf8(sent));
        if (mayLeaveRows)
            break;
    }
    return hadMore;
}

QueryResult MySQLClient::State::readResult(const QString &sql, qsizetype rowLimit)
{
    QueryResult result;
    result.sql = sql;
    result.columns = connector.columns();
    if (!result.isResultSet())
        result.affectedRows = connector.affectedRows();
    result.truncated = readRows([&](RowView row) { result.appendRow(row); }, rowLimit);
    return result;
}

qint64 MySQLClient::State::runInTransaction(const QString &sql, Expect expect)
{
    qint64 matched = 0;
    const auto count = [&] {
        matched = SQL::leadingKeyword(sql.left(1000)) == "UPDATE" ? connector.matchedRows() : connector.affectedRows();
        if (expect == Expect::oneRow && matched != 1)
            throw RowCountError(matched);
        return Counts{.affected = connector.affectedRows()};
    };
    run(sql.toUtf8(), count, " (rolled back)");
    return matched;
}

void MySQLClient::State::runStoppable(QByteArrayView sql)
{
    StatementStopper stopper(connector, login, connectionID, stop);
    connector.run(sql);
}

/// False when the server says that a table kept its changes. A lost connection rolls back by itself, so a server
/// that doesn't answer is cut off once a stop has given it a moment.
bool MySQLClient::State::rollBack()
{
    try {
        StatementStopper stopper(connector, login, connectionID, stop, std::chrono::seconds(2));
        connector.run("ROLLBACK");
        stopper.finish();
        return !connector.hasWarnings();
    } catch (const ServerError &) {
        connector.close();
        return true;
    }
}

MySQLClient::StopScope::StopScope(MySQLClient &client, std::stop_token stop)
    : m_client(client), m_outer(std::exchange(client.m_state->stop, std::move(stop)))
{}

MySQLClient::StopScope::~StopScope()
{
    m_client.m_state->stop = m_outer;
}

MySQLClient::MySQLClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}

namespace {

/// Where thread ids are unique: the server as the profile reaches it.
QString serverKey(const ConnectionProfile &profile)
{
    return profile.host + u'|' + QString::number(profile.port) + u'|'
           + (profile.ssh.isUsable() ? profile.ssh.host : QString());
}

struct OwnConnections
{
    std::mutex mutex;
    std::multiset<std::pair<QString, qint64>> ids;

    static OwnConnections &shared()
    {
        static OwnConnections connections;
        return connections;
    }
};

} // namespace

MySQLClient::~MySQLClient()
{
    if (!m_state->connectionID)
        return;
    OwnConnections &own = OwnConnections::shared();
    const std::scoped_lock lock(own.mutex);
    if (const auto entry = own.ids.find({serverKey(profile()), *m_state->connectionID}); entry != own.ids.end())
        own.ids.erase(entry);
}

std::set<qint64> MySQLClient::ownConnectionIDs(const ConnectionProfile &profile)
{
    OwnConnections &own = OwnConnections::shared();
    const QString key = serverKey(profile);
    const std::scoped_lock lock(own.mutex);
    std::set<qint64> ids;
    for (auto entry = own.ids.lower_bound({key, 0}); entry != own.ids.end() && entry->first == key; ++entry)
        ids.insert(entry->second);
    return ids;
}

std::unique_ptr<MySQLClient> MySQLClient::connect(const ConnectionProfile &profile,
                                                  const std::optional<QString> &password,
                                                  const std::optional<QString> &sshSecret, std::stop_token stop)
{
    auto state = std::make_unique<State>(Login{profile, password, sshSecret}, stop);
    {
        const std::stop_callback cut(stop, [&] { state->connector.abort(); });
        if (profile.readOnly)
            attempt(state->connector, "SET SESSION TRANSACTION READ ONLY");
        const TextRow facts = attempt(state->connector, "SELECT CONNECTION_ID(), @@lower_case_table_names");
        if (const qint64 id = field(facts, 0).toLongLong())
            state->connectionID = id;
        state->foldsNameCase = field(facts, 1).toInt() != 0;
    }
    if (stop.stop_requested())
        throw TovraError::cancelled();
    if (state->connectionID) {
        OwnConnections &own = OwnConnections::shared();
        const std::scoped_lock lock(own.mutex);
        own.ids.insert({serverKey(profile), *state->connectionID});
    }
    return std::unique_ptr<MySQLClient>(new MySQLClient(std::move(state)));
}

std::unique_ptr<MySQLClient> MySQLClient::connectReadOnly(std::stop_token stop) const
{
    Login login = m_state->login;
    login.profile.readOnly = true;
    login.profile.defaultSchema = currentDatabase();
    return connect(login.profile, login.password, login.sshSecret, std::move(stop));
}

std::stop_token MySQLClient::stopToken() const
{
    return m_state->stop;
}

const ConnectionProfile &MySQLClient::profile() const
{
    return m_state->login.profile;
}

const ServerFlavor &MySQLClient::flavor() const
{
    return m_state->flavor;
}

bool MySQLClient::foldsNameCase() const
{
    return m_state->foldsNameCase;
}

std::optional<qint64> MySQLClient::connectionID() const
{
    return m_state->connectionID;
}

bool MySQLClient::isEncrypted() const
{
    return m_state->connector.cipher().has_value();
}

const QString &MySQLClient::currentDatabase() const
{
    return m_state->database;
}

bool MySQLClient::inTransaction() const
{
    return m_state->connector.inTransaction();
}

bool MySQLClient::backslashEscapes() const
{
    return m_state->connector.backslashEscapes();
}

bool MySQLClient::isClosed()
{
    return m_state->connector.isClosed();
}

void MySQLClient::close()
{
    m_state->connector.close();
}

void MySQLClient::abort()
{
    m_state->connector.abort();
}

QueryResult MySQLClient::query(const QString &sql, qsizetype rowLimit)
{
    return std::move(queryAll(sql, rowLimit).front());
}

std::vector<QueryResult> MySQLClient::queryAll(const QString &sql, qsizetype rowLimit)
{
    std::vector<QueryResult> results;
    const double elapsed = m_state->run(sql.toUtf8(), [&] {
        bool leftRows = false;
        do {
            results.push_back(m_state->readResult(sql, rowLimit));
            leftRows = results.back().truncated && m_state->mayLeaveRows;
        } while (!leftRows && m_state->connector.nextResult());
        const QueryResult &first = results.front();
        return first.isResultSet() ? State::Counts{.rows = first.rowCount(), .leftRows = leftRows}
                                   : State::Counts{.affected = first.affectedRows};
    });
    for (QueryResult &result : results)
        result.elapsed = elapsed;
    return results;
}

std::vector<TextRow> MySQLClient::strings(const QString &sql)
{
    return query(sql, std::numeric_limits<qsizetype>::max()).textRows();
}

std::optional<QString> MySQLClient::scalar(const QString &sql)
{
    return query(sql, 1).text(0, 0);
}

bool MySQLClient::stream(const QString &sql, const ColumnSink &onColumns, const RowSink &onRow, qsizetype rowLimit)
{
    bool hadMore = false;
    m_state->run(sql.toUtf8(), [&] {
        if (onColumns)
            onColumns(m_state->connector.columns());
        qint64 count = 0;
        hadMore = m_state->readRows(
            [&](RowView row) {
                onRow(row);
                ++count;
            },
            rowLimit);
        return State::Counts{.rows = count, .leftRows = hadMore && m_state->mayLeaveRows};
    });
    return hadMore;
}

qint64 MySQLClient::execute(QByteArrayView sql)
{
    qint64 affected = 0;
    m_state->run(sql, [&] { return State::Counts{.affected = affected = m_state->connector.affectedRows()}; });
    return affected;
}

void MySQLClient::use(const QString &database)
{
    if (!database.isEmpty() && database != m_state->database)
        query("USE " + SQL::ident(database));
}

std::vector<qint64> MySQLClient::transaction(const QStringList &statements, Expect expect, qsizetype *failed)
{
    for (const QString &sql : statements)
        guardWrite(sql);
    if (inTransaction() && !isClosed())
        throw TovraError::preflight("A transaction is open on this connection. Commit or roll it back first.");

    if (m_state->stop.stop_requested())
        throw TovraError::interrupted();
    try {
        m_state->runStoppable("START TRANSACTION");
    } catch (const std::exception &error) {
        if (endedByStop(error, m_state->stop))
            throw TovraError::interrupted();
        throw;
    }
    std::vector<qint64> matched;
    bool committedEarly = false, committing = false;
    try {
        for (const QString &sql : statements) {
            if (failed)
                *failed = std::ssize(matched);
            matched.push_back(m_state->runInTransaction(sql, expect));
            committedEarly |= !inTransaction();
        }
        if (failed)
            *failed = -1;
        if (m_state->stop.stop_requested())
            throw TovraError::interrupted();
        committing = true;
        m_state->connector.run("COMMIT");
        return matched;
    } catch (const std::exception &error) {
        using enum UncertainTransactionError::Outcome;
        if (committing && isClosed())
            throw UncertainTransactionError(unknown, "The connection was lost while saving, so the changes may or may "
                                                     "not have been saved: "
                                                         + errorText(error));
        if (!m_state->rollBack() || committedEarly)
            throw UncertainTransactionError(partial, "Some changes couldn't be rolled back: " + errorText(error));
        // Nothing was committed, and a connection that had to be cut took its changes with it.
        if (endedByStop(error, m_state->stop))
            throw TovraError::interrupted();
        throw;
    }
}

void MySQLClient::guardWrite(const QString &sql)
{
    if (!profile().readOnly)
        return;
    const QByteArray bytes = sql.toUtf8();
    IssuedStatement statement = m_state->issue(bytes);
    m_state->guard(statement);
}

void MySQLClient::ensureStillReadOnly()
{
    if (!profile().readOnly || isClosed())
        return;
    // MySQL from 5.7.20 and MariaDB from 11.1 know the new name, and the ones before only the old one.
    const bool hasNewName = flavor().version >= (flavor().isMariaDB ? QVersionNumber(11, 1) : QVersionNumber(5, 7, 20));
    const QByteArrayView question =
        hasNewName ? "SELECT @@session.transaction_read_only" : "SELECT @@session.tx_read_only";
    try {
        if (field(m_state->connector.run(question), 0) == u"1")
            return;
    } catch (const ServerError &error) {
        if (error.isConnectionLost())
            return;
    }
    close();
    throw TovraError::preflight("The session was no longer read-only, so the connection was closed. Something that "
                                "ran switched read-only off and may have changed data.");
}

void MySQLClient::stopRunningQuery()
{
    if (!m_state->connectionID)
        throw StatementStopper::noConnectionID();
    KillConnection connection(m_state->login);
    m_state->killedByHand = true;
    connection.kill(*m_state->connectionID);
}

void MySQLClient::kill(qint64 threadID, const ConnectionProfile &profile, const std::optional<QString> &password,
                       const std::optional<QString> &sshSecret)
{
    KillConnection({profile, password, sshSecret}).kill(threadID);
}

bool MySQLClient::isIPAddress(const QString &text)
{
    in6_addr parsed;
    const QByteArray bytes = text.toUtf8();
    return inet_pton(AF_INET, bytes.constData(), &parsed) == 1 || inet_pton(AF_INET6, bytes.constData(), &parsed) == 1;
}

} // namespace tovra
