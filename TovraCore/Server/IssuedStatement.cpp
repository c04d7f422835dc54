#include "TovraCore/Server/IssuedStatement.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/SQL/Rules.h"

namespace tovra {

namespace {

/// More than the log keeps of any statement, so that a secret at the log's cut is still masked whole.
constexpr qsizetype headSize = 5 * QueryLog::maxSQLLength;

bool startsCharacter(char byte)
{
    return (byte & 0xC0) != 0x80;
}

} // namespace

IssuedStatement::IssuedStatement(QByteArrayView sql, const ConnectionProfile &profile, const QString &database)
    : m_bytes(sql), m_head(QString::fromUtf8(sql.first(std::min(sql.size(), headSize)))),
      m_keyword(SQL::leadingKeyword(m_head).value_or(QString())), m_entry{.connectionID = profile.id,
                                                                          .connection = profile.displayName(),
                                                                          .database = database}
{
    const bool isBulk = m_keyword == "INSERT" || m_keyword == "REPLACE";
    m_violation = SQL::readOnlyViolation(isBulk ? m_keyword : text());
    m_timer.start();
}

bool IssuedStatement::mayChangeDatabase() const
{
    if (m_keyword != "DROP" && m_keyword != "CREATE")
        return m_keyword == "USE" || m_keyword.isEmpty();
    const auto tokens = SQLLexer::tokens(m_head);
    return std::ranges::any_of(tokens | std::views::take(4), [](const SQLToken &token) {
        return token.isWord("DATABASE") || token.isWord("SCHEMA");
    });
}

void IssuedStatement::logSuccess(std::optional<qint64> rows, std::optional<qint64> affected)
{
    m_entry.rows = rows;
    m_entry.affected = affected;
    log();
}

void IssuedStatement::logFailure(const QString &error)
{
    m_entry.error = SQL::redactingSecretsInError(error, text());
    log();
}

void IssuedStatement::log()
{
    m_entry.milliseconds = m_timer.elapsed();
    m_entry.sql = SQL::redactingSecrets(m_head);
    m_entry.isAltered = m_entry.sql != m_head;
    m_entry.isWrite = isWrite();
    const QByteArrayView rest = m_bytes.sliced(std::min(m_bytes.size(), headSize));
    QueryLog::shared().record(m_entry, std::ranges::count_if(rest, startsCharacter));
}

} // namespace tovra
