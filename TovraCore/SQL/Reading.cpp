#include "TovraCore/SQL/Reading.h"

#include <QRegularExpression>

#include <set>

namespace tovra::SQL {

namespace {

using Escapes = SQLScanner::Escapes;
using Kind = SQLToken::Kind;
using Token = SQLScanner::Token;

/// The opening of a code comment, such as "/*!50003".
struct Marker
{
    bool isMariaDBOnly = false;
    int version = 0;
    qsizetype length = 0;
};

std::optional<Marker> markerAt(QStringView text)
{
    const bool isMariaDBOnly = text.startsWith(u"/*M!");
    if (!isMariaDBOnly && !text.startsWith(u"/*!"))
        return std::nullopt;
    const qsizetype start = isMariaDBOnly ? 4 : 3;
    qsizetype digits = 0;
    while (digits < 6 && start + digits < text.size() && text[start + digits] >= u'0' && text[start + digits] <= u'9')
        ++digits;
    if (digits < 5)
        return Marker{isMariaDBOnly, 0, start};
    return Marker{isMariaDBOnly, text.sliced(start, digits).toInt(), start + digits};
}

struct Server
{
    enum class Brand { any, mysql, mariaDB };

    Brand brand = Brand::any;
    int version = 999'998; ///< dumps mark lines that are meant for the client with 999999
    Escapes escapes = Escapes::inStrings;

    bool runs(const Marker &marker) const
    {
        const bool isForMySQL = !marker.isMariaDBOnly && marker.version >= 50'700 && marker.version <= 99'999;
        return marker.version <= version && !(brand == Brand::mariaDB && isForMySQL);
    }
    bool knows(const Marker &marker) const { return brand != Brand::mysql || !marker.isMariaDBOnly; }
};

/// The end of a code comment that is not run, which unlike a plain one may hold further comments.
qsizetype endOfSkipped(QStringView sql, qsizetype position)
{
    bool isNested = false;
    for (; position + 1 < sql.size(); ++position) {
        const QStringView pair = sql.sliced(position, 2);
        if (pair == u"*/" && !isNested)
            return position + 2;
        if (pair == (isNested ? u"*/" : u"/*")) {
            isNested = !isNested;
            ++position;
        }
    }
    return sql.size();
}

/// A server ends a number with a point or an exponent at its last digit, so that 1.0INTO holds a keyword.
qsizetype numberLength(QStringView sql, const Token &token)
{
    if (!token.text.back().isLetter())
        return token.text.size();
    static const QRegularExpression real(R"(^(?:\d+\.\d*(?:e\d+)?|\d+e\d+))",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tail(R"(^\d+(?:e\d+)?)", QRegularExpression::CaseInsensitiveOption);
    const QStringView before = sql.first(token.location);
    const bool isTail = before.endsWith(u'.') || before.endsWith(u"e-", Qt::CaseInsensitive)
                        || before.endsWith(u"e+", Qt::CaseInsensitive);
    const auto match = (isTail ? tail : real).match(token.text.toString());
    return match.hasMatch() ? match.capturedLength() : token.text.size();
}

struct Attempt
{
    Reading reading;
    bool isWellFormed = true;
};

Attempt read(QStringView sql, const Server &server, qsizetype wordLimit = std::numeric_limits<qsizetype>::max())
{
    Attempt attempt;
    SQLScanner scanner(sql, SQLScanner::Open::nothing, server.escapes);
    bool inCodeComment = false;
    while (auto token = scanner.next()) {
        const QStringView rest = sql.sliced(token->location);
        if (token->kind == Kind::comment) {
            if (const auto marker = markerAt(rest); marker && server.knows(*marker)) {
                const qsizetype content = token->location + marker->length;
                inCodeComment |= server.runs(*marker);
                scanner.seek(server.runs(*marker) ? content : endOfSkipped(sql, content));
            }
        } else if (inCodeComment && token->isSymbol('*') && rest.startsWith(u"*/")) {
            inCodeComment = false;
            scanner.seek(token->location + 2);
        } else if (token->kind != Kind::whitespace && !token->isSymbol('\f') && !token->isSymbol('\v')) {
            if (token->kind == Kind::number || (token->isSymbol('\\') && rest.startsWith(u"\\N"))) {
                token->text = rest.first(token->kind == Kind::number ? numberLength(sql, *token) : 2);
                scanner.seek(token->end());
            }
            attempt.isWellFormed &= !token->isSymbol('\\') && scanner.open() == SQLScanner::Open::nothing;
            attempt.reading.push_back(*token);
            if (token->kind == Kind::word && --wordLimit == 0)
                break;
        }
    }
    return attempt;
}

/// One server for each way in which the statement's code comments can be run or skipped; nothing when there are
/// too many.
std::optional<std::vector<Server>> serversFor(QStringView sql)
{
    std::set<int> versions;
    for (qsizetype at = sql.indexOf(u"/*"); at >= 0; at = sql.indexOf(u"/*", at + 1)) {
        if (const auto marker = markerAt(sql.sliced(at)))
            versions.insert({0, marker->version});
        if (std::ssize(versions) > maxVersions + 1) // and 0, which runs only the unversioned ones
            return std::nullopt;
    }
    std::vector<Server> servers(1);
    for (const int version : versions) {
        servers.push_back({Server::Brand::mysql, version});
        servers.push_back({Server::Brand::mariaDB, version});
    }
    return servers;
}

} // namespace

Reading usualReading(QStringView sql, qsizetype wordLimit)
{
    return read(sql, {}, wordLimit).reading;
}

std::optional<std::vector<Reading>> possibleReadings(QStringView sql)
{
    const auto servers = serversFor(sql);
    if (!servers)
        return std::nullopt;
    std::vector modes{Escapes::inStrings};
    if (sql.contains(u"\\'") || sql.contains(u"\\\""))
        modes.insert(modes.end(), {Escapes::inSingleQuotes, Escapes::nowhere});

    std::vector<Reading> readings;
    for (Server server : *servers) {
        for (const Escapes escapes : modes) {
            server.escapes = escapes;
            if (Attempt attempt = read(sql, server); attempt.isWellFormed || readings.empty())
                readings.push_back(std::move(attempt.reading));
        }
    }
    return readings;
}

} // namespace tovra::SQL
