#include "TovraCore/SQL/Redaction.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Scanner.h"
#include "TovraCore/SQL/Words.h"

#include <array>

namespace tovra::SQL {

namespace {

using Kind = SQLToken::Kind;
using Token = SQLScanner::Token;

constexpr QStringView bullets = u"••••••";
/// Comments and strings can hold statements, which can hold comments and strings.
constexpr int maxNesting = 3;

struct Secret
{
    qsizetype location = 0;
    qsizetype end = 0;
    QString replacement;
};

bool mayHoldSecrets(QStringView sql)
{
    // A table's CONNECTION can be an address with the remote account's password in it.
    if (sql.contains(u"IDENTIFIED", Qt::CaseInsensitive) || sql.contains(u"PASSWORD", Qt::CaseInsensitive)
        || sql.contains(u"CONNECTION", Qt::CaseInsensitive))
        return true;
    // In an account statement those words may just be misspelt.
    const QString opening = sql.trimmed().left(40).toString().simplified().toUpper();
    return std::ranges::any_of(std::array{"CREATE USER", "CREATE OR REPLACE USER", "ALTER USER", "GRANT "},
                               [&](const char *words) { return opening.startsWith(words); });
}

/// 0x… and 0b… are strings of bytes, which may spell a password.
bool isBytesLiteral(const Token &token)
{
    return token.kind == Kind::number && token.text.size() > 1 && token.text[0] == u'0'
           && (token.text[1] == u'x' || token.text[1] == u'b');
}

/// A character set introducer (_latin1), or the N, X or B of a national, hexadecimal or bit string: the server reads
/// the literal after it as one value with it.
bool introducesLiteral(const Token &token, SQLScanner after)
{
    if (token.kind != Kind::word)
        return false;
    const bool isIntroducer = token.text.size() > 1 && token.text[0] == u'_';
    if (!isIntroducer && !isOneOf(token.text, {"N", "X", "B"}))
        return false;
    while (const auto next = after.next()) {
        if (next->isTrivia() && isIntroducer)
            continue;
        if (!isIntroducer)
            return next->kind == Kind::string && next->location == token.end();
        // _binary X'…' and _binary 0x… alike.
        return next->kind == Kind::string || isBytesLiteral(*next)
               || (!next->text.startsWith(u'_') && introducesLiteral(*next, after));
    }
    return false;
}

/// Follows the code of a statement, to tell where a secret stands.
class SecretContext
{
public:
    bool expectsSecret(const Token &token) const
    {
        if (token.kind == Kind::string || isBytesLiteral(token))
            return expectsString();
        // A password whose quotes were forgotten.
        return isKeyword(m_before[1], "IDENTIFIED") && isKeyword(m_before[0], "BY")
               && !isOneOf(token.text, {"PASSWORD", "RANDOM", ";"});
    }

    void add(const Token &token)
    {
        const bool assigns = token.isSymbol('=');
        m_isSetPasswordValue = assigns && m_inSetPassword;
        m_inSetPassword = (m_inSetPassword && !assigns && !token.isSymbol(';'))
                          || (isKeyword(m_before[0], "SET") && isKeyword(token.text, "PASSWORD"));
        m_isTableOption |= isKeyword(token.text, "TABLE") && m_isFirst;
        m_isFirst =
            m_isFirst && isOneOf(token.text, {"CREATE", "OR", "REPLACE", "TEMPORARY", "ALTER", "ONLINE", "IGNORE"});
        m_before = {token.text, m_before[0]};
    }

private:
    bool expectsString() const
    {
        const auto &[last, secondLast] = m_before;
        if (m_isSetPasswordValue || isOneOf(last, {"BY", "AS", "USING", "REPLACE", "PASSWORD", "IDENTIFIED"}))
            return true;
        if (isKeyword(last, "("))
            return isOneOf(secondLast, {"PASSWORD", "OLD_PASSWORD", "ED25519_PASSWORD"});
        // The replication account's password, and the table options of engines that log in elsewhere.
        if (isKeyword(last, "="))
            return isOneOf(secondLast, {"MASTER_PASSWORD", "SOURCE_PASSWORD", "PASSWORD"})
                   || (isKeyword(secondLast, "CONNECTION") && m_isTableOption);
        if (isKeyword(last, "CONNECTION"))
            return m_isTableOption;
        // A forgotten "=" after the account, or a misspelt BY.
        if (m_inSetPassword)
            return !isOneOf(last, {"FOR", "@"});
        return isKeyword(secondLast, "IDENTIFIED") && !isOneOf(last, {"WITH", "VIA"});
    }

    std::array<QStringView, 2> m_before;
    bool m_inSetPassword = false;
    bool m_isSetPasswordValue = false;
    /// Still among the words that can stand before TABLE at the start of the statement.
    bool m_isFirst = true;
    /// In CREATE or ALTER TABLE.
    bool m_isTableOption = false;
};

/// Where the secret that begins with `first` ends, at the latest at `limit`. An unescaped quote in a password must not
/// let the rest show.
qsizetype endOfSecret(const Token &first, SQLScanner scanner, qsizetype limit)
{
    qsizetype end = first.end();
    while (const auto token = scanner.next()) {
        if (token->location >= limit)
            break;
        const bool isGlued = token->location == end && !token->isTrivia() && !isOneOf(token->text, {",", ";", ")"});
        if (isGlued || token->kind == Kind::string)
            end = token->end();
        else if (token->kind != Kind::whitespace)
            break;
    }
    return end;
}

QString redacted(QStringView sql, int nesting);

/// The comment or string with the secrets of the statement that it holds masked; nothing when it holds none.
std::optional<QString> redactedContent(const Token &token, int nesting)
{
    if (token.kind == Kind::string) {
        const QString value = unquoted(token.text);
        const QString masked = redacted(value, nesting);
        if (masked == value)
            return std::nullopt;
        // In its own quotes, so that it ends where it did and masking the result again changes nothing.
        const QChar quote = token.text[0];
        return quote + QString(masked).replace(QString(u'\\'), QString(2, u'\\')).replace(quote, QString(2, quote))
               + quote;
    }
    const qsizetype opening = token.text.startsWith(u'#') ? 1 : 2;
    const qsizetype closing = !token.isLineComment() && token.text.sliced(opening).endsWith(u"*/") ? 2 : 0;
    const QStringView content = token.text.sliced(opening).chopped(closing);
    const QString masked = redacted(content, nesting);
    if (masked == content)
        return std::nullopt;
    return token.text.first(opening).toString() + masked + token.text.last(closing).toString();
}

std::vector<Secret> secretsOf(QStringView sql, int nesting)
{
    std::vector<Secret> secrets;
    if (nesting > maxNesting || !mayHoldSecrets(sql))
        return secrets;
    SecretContext context;
    SQLScanner scanner(sql);
    // Where the code comment being read closes: its "*/" is no part of the statement.
    qsizetype codeEnd = sql.size();
    while (const auto token = scanner.next()) {
        if (token->location == codeEnd) {
            scanner.seek(codeEnd + 2);
            codeEnd = sql.size();
            continue;
        }
        if (token->isCodeComment()) {
            if (token->text.endsWith(u"*/"))
                codeEnd = token->end() - 2;
            scanner.seek(token->location + token->text.indexOf(u'!') + 1);
            continue;
        }
        // The literal after it takes its place in the statement.
        if (introducesLiteral(*token, scanner))
            continue;
        if (!token->isTrivia() && context.expectsSecret(*token)) {
            secrets.push_back(
                {token->location, endOfSecret(*token, scanner, codeEnd), u'\'' + bullets.toString() + u'\''});
            scanner.seek(secrets.back().end);
        } else if (token->kind == Kind::comment || token->kind == Kind::string) {
            if (const auto masked = redactedContent(*token, nesting + 1))
                secrets.push_back({token->location, token->end(), *masked});
        }
        if (!token->isTrivia())
            context.add(*token);
    }
    return secrets;
}

/// The stretch of `sql` from `start` to `end`, with every secret that reaches into it replaced.
QString replacing(const std::vector<Secret> &secrets, QStringView sql, qsizetype start, qsizetype end)
{
    QString text;
    for (const Secret &secret : secrets) {
        if (secret.end <= start || secret.location >= end)
            continue;
        text += sql.sliced(start, std::max(secret.location - start, qsizetype(0)));
        text += secret.replacement;
        start = std::min(secret.end, end);
    }
    return text.append(sql.sliced(start, end - start));
}

QString redacted(QStringView sql, int nesting)
{
    return replacing(secretsOf(sql, nesting), sql, 0, sql.size());
}

/// A syntax error quotes the statement from where it went wrong, and may cut it off in the middle of a secret.
QString redactingExcerpt(QString error, const QString &sql, const std::vector<Secret> &secrets)
{
    constexpr QStringView opening = u" near '";
    const qsizetype near = error.indexOf(opening);
    if (near < 0)
        return error;
    const qsizetype start = near + opening.size();
    qsizetype end = error.lastIndexOf(u"' at line ");
    if (end < start)
        end = error.size();
    if (QStringView(error).sliced(start, end - start).endsWith(u"..."))
        end -= 3;
    const qsizetype length = end - start;
    const qsizetype location = sql.lastIndexOf(QStringView(error).sliced(start, length));
    return error.replace(start, length,
                         location < 0 ? bullets.toString() : replacing(secrets, sql, location, location + length));
}

} // namespace

QString redactingSecrets(const QString &sql)
{
    // A mask can make the text around it read differently, so masking goes on until the text holds still.
    QString masked = sql;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<Secret> secrets = secretsOf(masked, 0);
        QString again = secrets.empty() ? masked : replacing(secrets, masked, 0, masked.size());
        if (again == masked)
            break;
        masked = std::move(again);
    }
    return masked;
}

bool holdsMaskedSecret(const QString &sql)
{
    if (!sql.contains(bullets))
        return false;
    return std::ranges::any_of(secretsOf(sql, 0), [&](const Secret &secret) {
        return unquoted(QStringView(sql).sliced(secret.location, secret.end - secret.location)) == bullets;
    });
}

QString redactingSecretsInError(const QString &error, const QString &sql)
{
    const std::vector<Secret> secrets = secretsOf(sql, 0);
    if (secrets.empty())
        return error;
    QString text = redactingExcerpt(error, sql, secrets);
    for (const Secret &secret : secrets) {
        const QString value = unquoted(QStringView(sql).sliced(secret.location, secret.end - secret.location));
        // Replacing a very short one wherever it occurs would garble the message, and so give it away.
        if (value.size() >= 4)
            text.replace(value, bullets.toString());
        else if (!value.isEmpty())
            text.replace(u'\'' + value + u'\'', secret.replacement);
    }
    return text;
}

} // namespace tovra::SQL
