#pragma once

#include "TovraCore/Server/QueryResult.h"
#include "TovraCore/Server/ServerError.h"
#include "TovraCore/Server/ServerFlavor.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <functional>
#include <set>
#include <stop_token>

namespace tovra {

/// One open connection. It never reconnects, and never sends a statement twice.
///
/// Calls block and throw ServerError or TovraError. One thread uses a client at a time; `stopRunningQuery` and
/// `abort` are the exceptions. Statements are refused when they write on a read-only profile, and are recorded in
/// the statement log under the calling thread's OriginScope.
class MySQLClient
{
public:
    static constexpr qsizetype defaultRowLimit = 50'000;

    /// What each statement of a transaction must match, on pain of a RowCountError.
    enum class Expect { anyRows, oneRow };

    using ColumnSink = std::function<void(const std::vector<QueryResult::Column> &)>;
    using RowSink = std::function<void(RowView)>;

    /// While it lives, a stop request kills the statement that is running, and later ones throw
    /// TovraError::interrupted unsent (a transaction is still rolled back). Requesting the stop never blocks.
    /// A kill never reaches a later statement, and a write that completed is not reported as stopped. When no kill
    /// can be delivered the connection is cut, and a write fails as a lost connection, its outcome unknown.
    /// Scopes may nest; one with a token that can never stop shields its statements from the outer ones.
    class StopScope
    {
    public:
        StopScope(MySQLClient &client, std::stop_token stop);
        ~StopScope();
        Q_DISABLE_COPY_MOVE(StopScope)

    private:
        MySQLClient &m_client;
        std::stop_token m_outer;
    };

    /// An absent secret is read from the keychain. A stop throws TovraError::cancelled.
    static std::unique_ptr<MySQLClient> connect(const ConnectionProfile &profile,
                                                const std::optional<QString> &password = std::nullopt,
                                                const std::optional<QString> &sshSecret = std::nullopt,
                                                std::stop_token stop = {});
    /// A further connection with the same login, in the current database, that refuses to write.
    std::unique_ptr<MySQLClient> connectReadOnly(std::stop_token stop = {}) const;
    /// That of the innermost StopScope, for further connections that share its work.
    std::stop_token stopToken() const;
    ~MySQLClient();

    const ConnectionProfile &profile() const;
    const ServerFlavor &flavor() const;
    /// Whether the server ignores letter case in database and table names.
    bool foldsNameCase() const;
    std::optional<qint64> connectionID() const;
    /// Whether this end of the connection runs it in TLS, as the connector negotiated it; never the server's word.
    bool isEncrypted() const;
    /// Follows USE, and is empty once that database was dropped through this client.
    const QString &currentDatabase() const;
    /// As of the last statement; stays true after the connection was lost inside a transaction.
    bool inTransaction() const;
    /// False while the session has NO_BACKSLASH_ESCAPES.
    bool backslashEscapes() const;

    /// Asks the socket, so it notices a connection that was dropped while idle.
    bool isClosed();
    void close();
    /// Cuts the connection, so that a call that waits for a frozen server fails at once. Any thread; never blocks.
    void abort();

    /// The statement's first result.
    QueryResult query(const QString &sql, qsizetype rowLimit = defaultRowLimit);
    /// Every result of the statement, such as the result sets of a CALL followed by its status.
    std::vector<QueryResult> queryAll(const QString &sql, qsizetype rowLimit = defaultRowLimit);
    /// All the rows: a list of names that was cut short would pass for the whole.
    std::vector<TextRow> strings(const QString &sql);
    /// The first value of the first row; nothing for NULL or no row.
    std::optional<QString> scalar(const QString &sql);
    /// Hands on the columns and then each row as it arrives, keeping none. A sink may throw to end the statement.
    /// Rows past `rowLimit` are not handed on: a statement that only reads is then stopped, as `query` stops it,
    /// and the rest of any other is read and dropped. Returns whether there were such rows.
    bool stream(const QString &sql, const ColumnSink &onColumns, const RowSink &onRow,
                qsizetype rowLimit = std::numeric_limits<qsizetype>::max());
    /// For a large generated statement that is already UTF-8. Returns the affected rows.
    qint64 execute(QByteArrayView sql);
    /// Sends USE unless that database is current, or the name is empty.
    void use(const QString &database);

    /// Runs the statements as one transaction and returns how many rows each matched.
    /// Rolls back and rethrows at the first failure; throws UncertainTransactionError when that may have left
    /// changes behind. Refuses to start inside a transaction, which it would commit. `failed`, when given, is set to
    /// the position of the statement that failed.
    std::vector<qint64> transaction(const QStringList &statements, Expect expect = Expect::anyRows,
                                    qsizetype *failed = nullptr);

    /// Logs and throws TovraError::readOnly when the profile forbids the statement.
    void guardWrite(const QString &sql);
    /// On a read-only profile, asks the server whether the session still is read-only, since a stored routine can
    /// switch that off. If it isn't, or the server can't tell, closes the connection and throws TovraError::preflight.
    /// Does nothing on other profiles, or once the connection is closed.
    void ensureStillReadOnly();

    /// Kills the running statement from a second connection. Any thread. Prefer a StopScope.
    void stopRunningQuery();
    static void kill(qint64 threadID, const ConnectionProfile &profile,
                     const std::optional<QString> &password = std::nullopt,
                     const std::optional<QString> &sshSecret = std::nullopt);

    /// The thread ids of this process's open connections to the profile's server. Any thread.
    static std::set<qint64> ownConnectionIDs(const ConnectionProfile &profile);

    static bool isIPAddress(const QString &text);

private:
    struct State;
    explicit MySQLClient(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace tovra
