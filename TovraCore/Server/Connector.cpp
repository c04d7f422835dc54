#include "TovraCore/Server/Connector.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/Authentication.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Server/ServerCertificate.h"

#include <QRegularExpression>
#include <QScopedValueRollback>

#include <csignal>
#include <fcntl.h>
#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

namespace tovra {

namespace {

constexpr auto characterSet = "utf8mb4";

MYSQL *newHandle()
{
    static const bool ready = [] {
        // The TLS library writes to sockets in a way that raises it.
        std::signal(SIGPIPE, SIG_IGN);
        return mysql_library_init(0, nullptr, nullptr) == 0;
    }();
    MYSQL *handle = ready ? mysql_init(nullptr) : nullptr;
    if (!handle)
        throw Error("Couldn't start the MySQL client library.");
    return handle;
}

template <class T>
void setOption(MYSQL *handle, mysql_option option, T value)
{
    mysql_optionsv(handle, option, &value);
}

void configure(MYSQL *handle, Connector::Timeouts timeouts)
{
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, characterSet);
    setOption<unsigned>(handle, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_TCP);
    setOption<unsigned>(handle, MYSQL_OPT_CONNECT_TIMEOUT, timeouts.connect.count());
    setOption<unsigned>(handle, MYSQL_OPT_READ_TIMEOUT, timeouts.answer.count());
    setOption<unsigned>(handle, MYSQL_OPT_LOCAL_INFILE, 0);
    setOption<my_bool>(handle, MYSQL_OPT_RECONNECT, false);
    setOption<size_t>(handle, MYSQL_OPT_MAX_ALLOWED_PACKET, size_t(1) << 30);
}

void configureTLS(MYSQL *handle, const ConnectionProfile &profile, const DialTarget &dialled,
                  std::chrono::seconds timeout)
{
    const bool verifies = profile.tls == ConnectionProfile::TLSMode::verifyIdentity;
    const bool tunnelled = profile.ssh.isUsable();
    setOption<my_bool>(handle, MYSQL_OPT_SSL_ENFORCE, profile.tls != ConnectionProfile::TLSMode::disabled);
    setOption<my_bool>(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, verifies && !tunnelled);
    // The connector would compare the certificate with the address it dials, which is the tunnel's.
    if (verifies && tunnelled) {
        const QByteArray fingerprint = ServerCertificate::verifiedFingerprint(dialled.port, profile.host, timeout);
        mysql_optionsv(handle, MARIADB_OPT_TLS_PEER_FP, fingerprint.constData());
    }
}

/// The connector's wait hook takes no argument of ours.
thread_local std::stop_token connectStop;

/// Waits as poll does, but gives up after a stop and leaves the true reason for a failed connection in errno.
int waitWhileConnecting(my_socket socket, my_bool forReading, int timeoutMilliseconds)
{
    constexpr int slice = 20;
    pollfd watched{socket, short(forReading ? POLLIN : POLLOUT)};
    for (int waited = 0; timeoutMilliseconds <= 0 || waited < timeoutMilliseconds; waited += slice) {
        if (connectStop.stop_requested())
            break;
        if (poll(&watched, 1, slice) <= 0)
            continue;
        socklen_t size = sizeof errno;
        return watched.revents & POLLERR && getsockopt(socket, SOL_SOCKET, SO_ERROR, &errno, &size) == 0 ? -1 : 1;
    }
    errno = ETIMEDOUT;
    return -1;
}

ServerError connectError(MYSQL *handle)
{
    static const QRegularExpression systemNumber(R"((?:^Can't connect .*\(|system error: )(\d+)\)?$)");
    const QString message = QString::fromUtf8(mysql_error(handle));
    if (const auto refused = Authentication::refusal(mysql_errno(handle), message))
        return {int(mysql_errno(handle)), *refused};
    const int reason = systemNumber.match(message).captured(1).toInt();
    const bool isTelling = reason != 0 && reason != EINPROGRESS && reason != EAGAIN;
    return {int(mysql_errno(handle)), isTelling ? message + ": " + qt_error_string(reason) : message};
}

ValueType valueType(const MYSQL_FIELD &field)
{
    constexpr unsigned binaryCharacterSet = 63;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_YEAR:
        return ValueType::number;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ValueType::real;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ValueType::temporal;
    case MYSQL_TYPE_BIT:
        return ValueType::bit;
    case MYSQL_TYPE_GEOMETRY:
        return ValueType::geometry;
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_NULL:
        return ValueType::text;
    default:
        return field.charsetnr == binaryCharacterSet ? ValueType::binary : ValueType::text;
    }
}

} // namespace

void Connector::Release::operator()(MYSQL *handle) const
{
    mysql_close(handle);
}

void Connector::Release::operator()(MYSQL_RES *result) const
{
    mysql_free_result(result);
}

Connector::Connector(const Login &login, Timeouts timeouts, std::stop_token stop) : m_handle(newHandle())
{
    const ConnectionProfile &profile = login.profile;
    // Before any tunnel or login, so that an unreadable password costs the server nothing.
    const auto [password, keyringProblem] =
        login.password ? Keychain::LoginSecret{*login.password} : Keychain::loginSecret(profile.id);
    const DialTarget dialled = endpoint(profile, login.sshSecret, stop);
    const ServerCertificate::NameIndication name(profile.host);
    configure(handle(), timeouts);
    configureTLS(handle(), profile, dialled, timeouts.connect);

    const Authentication::Rules rules(handle(), profile.tls == ConnectionProfile::TLSMode::verifyIdentity);
    const QScopedValueRollback stoppable(connectStop, stop);
    const QByteArray database = profile.defaultSchema.toUtf8();
    mysql_optionsv(handle(), MARIADB_OPT_IO_WAIT, &waitWhileConnecting);
    const bool connected = mysql_real_connect(
        handle(), qUtf8Printable(dialled.host), qUtf8Printable(profile.user), qUtf8Printable(password),
        database.isEmpty() ? nullptr : database.constData(), dialled.port, nullptr, CLIENT_MULTI_RESULTS);
    if (stop.stop_requested())
        throw TovraError::cancelled();
    if (!connected && keyringProblem) {
        const ServerError server = connectError(handle());
        throw ServerError(server.number(), Keychain::unreadablePassword(*keyringProblem) + ' ' + server.message());
    }
    if (!connected)
        throw connectError(handle());
    mysql_optionsv(handle(), MARIADB_OPT_IO_WAIT, nullptr);

    m_socket = Files::Descriptor(fcntl(mysql_get_socket(handle()), F_DUPFD_CLOEXEC, 0));
    if (!m_socket.isOpen())
        throw systemError("Couldn't keep the connection open");
    m_status = handle()->server_status;
}

Connector::~Connector()
{
    close();
}

MYSQL *Connector::handle() const
{
    if (!m_handle)
        throw ServerError(ServerError::connectionLost, "The connection to the server is closed.");
    return m_handle.get();
}

void Connector::fail()
{
    const ServerError error(int(mysql_errno(handle())), QString::fromUtf8(mysql_error(handle())));
    m_result.reset();
    handle()->server_status &= ~SERVER_MORE_RESULTS_EXIST;
    // An error carries no status, yet may have ended the transaction, as a deadlock does.
    if (error.isConnectionLost() || (inTransaction() && !refreshStatus()))
        close();
    throw error;
}

bool Connector::refreshStatus()
{
    // Unlike other statements, this one leaves the warnings for the user to ask about.
    if (mysql_query(handle(), "SHOW WARNINGS LIMIT 0") == 0) {
        mysql_free_result(mysql_store_result(handle()));
        m_status = handle()->server_status;
    }
    return !ServerError(int(mysql_errno(handle())), {}).isConnectionLost();
}

void Connector::send(QByteArrayView sql)
{
    if (mysql_real_query(handle(), sql.isEmpty() ? "" : sql.data(), sql.size()) != 0)
        fail();
    beginResult();
}

void Connector::beginResult()
{
    m_row.resize(mysql_field_count(handle()));
    m_affectedRows = m_row.empty() ? qint64(mysql_affected_rows(handle())) : 0;
    m_status = handle()->server_status;
    if (m_row.empty())
        return;
    m_result.reset(mysql_use_result(handle()));
    if (!m_result)
        fail();
}

bool Connector::nextResult()
{
    while (nextRow()) {
    }
    if (!mysql_more_results(handle()))
        return false;
    if (mysql_next_result(handle()) != 0)
        fail();
    beginResult();
    return true;
}

bool Connector::hasMoreToRead() const
{
    return m_result || (m_handle && mysql_more_results(m_handle.get()));
}

void Connector::skipResults()
{
    while (nextResult()) {
    }
}

TextRow Connector::run(QByteArrayView sql)
{
    send(sql);
    TextRow values;
    for (const CellView &value : nextRow().value_or(RowView()))
        values.push_back(value ? std::optional(QString::fromUtf8(*value)) : std::nullopt);
    skipResults();
    return values;
}

std::vector<QueryResult::Column> Connector::columns() const
{
    std::vector<QueryResult::Column> columns;
    if (!m_result)
        return columns;
    for (const MYSQL_FIELD &field : std::span(mysql_fetch_fields(m_result.get()), m_row.size())) {
        // MariaDB may give a computed column its alias as an origin, which would pass for the column of that name.
        columns.push_back({.name = field.name,
                           .schema = field.db,
                           .table = field.org_table,
                           .orgName = field.org_table_length > 0 ? field.org_name : "",
                           .isPrimaryKey = (field.flags & PRI_KEY_FLAG) != 0,
                           .type = valueType(field),
                           .tableAlias = field.table});
    }
    return columns;
}

std::optional<RowView> Connector::nextRow()
{
    if (!m_result)
        return std::nullopt;
    const MYSQL_ROW values = mysql_fetch_row(m_result.get());
    if (!values) {
        if (mysql_errno(handle()) != 0)
            fail();
        m_result.reset();
        m_status = handle()->server_status;
        return std::nullopt;
    }
    const unsigned long *lengths = mysql_fetch_lengths(m_result.get());
    for (size_t column = 0; column < m_row.size(); ++column)
        m_row[column] = values[column] ? CellView(QByteArrayView(values[column], lengths[column])) : std::nullopt;
    return m_row;
}

qint64 Connector::matchedRows() const
{
    // "Rows matched: 1  Changed: 0  Warnings: 0", in the session's language.
    static const QRegularExpression firstNumber(R"(\d+)");
    const auto match = firstNumber.match(QString::fromUtf8(mysql_info(handle())));
    return match.hasMatch() ? match.captured().toLongLong() : m_affectedRows;
}

bool Connector::hasWarnings() const
{
    return mysql_warning_count(handle()) > 0;
}

std::optional<QString> Connector::announcedDatabase() const
{
    const char *name = nullptr;
    size_t length = 0;
    if (!(m_status & SERVER_SESSION_STATE_CHANGED)
        || mysql_session_track_get_first(handle(), SESSION_TRACK_SCHEMA, &name, &length) != 0)
        return std::nullopt;
    return QString::fromUtf8(name, qsizetype(length));
}

QString Connector::serverVersion() const
{
    return mysql_get_server_info(handle());
}

std::optional<QString> Connector::cipher() const
{
    const char *name = mysql_get_ssl_cipher(handle());
    return name ? std::optional<QString>(name) : std::nullopt;
}

bool Connector::inTransaction() const
{
    return m_status & SERVER_STATUS_IN_TRANS;
}

bool Connector::backslashEscapes() const
{
    return !(m_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
}

void Connector::restoreCharacterSet()
{
    if (qstrcmp(mysql_character_set_name(handle()), characterSet) != 0
        && mysql_set_character_set(handle(), characterSet) != 0)
        fail();
}

bool Connector::isClosed()
{
    // A server speaks unasked only to say goodbye.
    if (pollfd idle{m_socket.number(), POLLIN}; m_handle && !m_result && poll(&idle, 1, 0) > 0)
        close();
    return !m_handle;
}

void Connector::close()
{
    if (m_result)
        abort(); // Freeing a result would read the rest of it.
    m_result.reset();
    m_handle.reset();
    const std::lock_guard lock(m_socketMutex);
    m_socket.close();
}

void Connector::abort()
{
    const std::lock_guard lock(m_socketMutex);
    if (m_socket.isOpen())
        shutdown(m_socket.number(), SHUT_RDWR);
}

} // namespace tovra
