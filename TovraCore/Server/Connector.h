#pragma once

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Server/QueryResult.h"
#include "TovraCore/Server/ServerError.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <chrono>
#include <mutex>
#include <stop_token>

struct st_mysql;
struct st_mysql_res;

namespace tovra {

/// What opens a connection. An absent secret is read from the keychain, and is not kept.
struct Login
{
    ConnectionProfile profile;
    std::optional<QString> password;
    std::optional<QString> sshSecret;
};

/// One connection of MariaDB Connector/C: the protocol and nothing else, with no guard and no log. Use MySQLClient.
/// Calls block and throw ServerError. One thread at a time, except for `abort`.
class Connector
{
public:
    struct Timeouts
    {
        std::chrono::seconds connect{15};
        std::chrono::seconds answer{0}; ///< zero waits for ever
    };

    /// Throws TovraError::cancelled after a stop.
    Connector(const Login &login, Timeouts timeouts, std::stop_token stop = {});
    ~Connector();

    /// Sends the statement and moves to its first result. The statement before must have been read to its end.
    void send(QByteArrayView sql);
    /// Skips the rest of this result, and tells whether there is another.
    bool nextResult();
    bool hasMoreToRead() const;
    /// Reads the statement to its end.
    void skipResults();
    /// Runs a statement and returns its first row, if it has one.
    TextRow run(QByteArrayView sql);

    /// Of the current result; empty when it is only a status.
    std::vector<QueryResult::Column> columns() const;
    /// The values are valid until the next call.
    std::optional<RowView> nextRow();
    qint64 affectedRows() const { return m_affectedRows; }
    /// After an UPDATE: the rows it found, changed or not.
    qint64 matchedRows() const;
    bool hasWarnings() const;
    /// The database that the server says the statement switched to. A server may be set never to say.
    std::optional<QString> announcedDatabase() const;

    QString serverVersion() const;
    /// The TLS cipher that this end of the connection negotiated; nothing when it runs in plain text.
    std::optional<QString> cipher() const;
    bool inTransaction() const;
    bool backslashEscapes() const;
    /// Goes back to utf8mb4 if the session left it.
    void restoreCharacterSet();

    bool isClosed();
    void close();
    void abort();

private:
    struct Release
    {
        void operator()(st_mysql *handle) const;
        void operator()(st_mysql_res *result) const;
    };

    st_mysql *handle() const;
    void beginResult();
    /// False when the connection turns out to be lost.
    bool refreshStatus();
    [[noreturn]] void fail();

    std::unique_ptr<st_mysql, Release> m_handle;
    std::unique_ptr<st_mysql_res, Release> m_result;
    std::vector<CellView> m_row;
    qint64 m_affectedRows = 0;
    unsigned m_status = 0;

    std::mutex m_socketMutex;
    Files::Descriptor m_socket; ///< a duplicate, since the connector closes its own whenever it likes
};

} // namespace tovra
