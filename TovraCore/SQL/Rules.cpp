#include "TovraCore/SQL/Rules.h"

#include "TovraCore/SQL/Functions.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Reading.h"
#include "TovraCore/SQL/Words.h"

#include <array>
#include <span>

namespace tovra::SQL {

namespace {

using Keywords = std::initializer_list<std::string_view>;
using Kind = SQLToken::Kind;
using Token = SQLScanner::Token;
using Tokens = std::span<const Token>;

const QString unjudgeable = "This statement has too many version comments to tell what it does.";

bool isAt(Tokens tokens, size_t index, Keywords keywords)
{
    return index < tokens.size() && isOneOf(tokens[index].text, keywords);
}

bool has(Tokens tokens, Keywords keywords)
{
    return std::ranges::any_of(tokens, [&](const Token &token) { return isOneOf(token.text, keywords); });
}

Tokens fromFirstWord(Tokens tokens)
{
    return {std::ranges::find(tokens, Kind::word, &Token::kind), tokens.end()};
}

QString upper(const Token &token)
{
    return token.text.toString().toUpper();
}

/// The tokens from the first of the keywords outside parentheses; empty when there is none.
Tokens fromOuter(Tokens tokens, Keywords keywords)
{
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        depth += tokens[i].isSymbol('(') - tokens[i].isSymbol(')');
        const bool isName = i > 0 && (tokens[i - 1].isSymbol('.') || tokens[i - 1].isSymbol('@'));
        if (depth <= 0 && !isName && isAt(tokens, i, keywords))
            return tokens.subspan(i);
    }
    return {};
}

Tokens fromVerb(Tokens tokens)
{
    return fromOuter(tokens, {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "TABLE", "VALUES"});
}

bool isSetStatement(Tokens tokens)
{
    return isAt(tokens, 0, {"SET"}) && isAt(tokens, 1, {"STATEMENT"});
}

/// The statement behind SET STATEMENT … FOR, which may be written several times.
Tokens afterSetStatement(Tokens tokens)
{
    for (tokens = fromFirstWord(tokens); isSetStatement(tokens);) {
        const Tokens inner = fromOuter(tokens, {"FOR"});
        tokens = inner.empty() ? inner : fromFirstWord(inner.subspan(1));
    }
    return tokens;
}

bool isExplainOnly(Tokens tokens)
{
    return isAt(tokens, 0, {"EXPLAIN", "DESCRIBE", "DESC"}) && !has(tokens, {"ANALYZE"});
}

/// The statement that really runs: the one behind WITH, ANALYZE, EXPLAIN ANALYZE or SET STATEMENT … FOR.
Tokens innerStatement(Tokens tokens)
{
    tokens = afterSetStatement(tokens);
    const bool analyzes = isAt(tokens, 0, {"EXPLAIN", "DESCRIBE", "DESC"}) && has(tokens, {"ANALYZE"});
    return analyzes || isAt(tokens, 0, {"WITH", "ANALYZE"}) ? fromVerb(tokens) : tokens;
}

/// What a statement that reads changes on the way: a sequence, or the locks on the rows that it reads. A plain
/// EXPLAIN takes no locks. `tokens` start after SET STATEMENT.
std::optional<QString> writeWhileReading(Tokens tokens)
{
    const bool locks = !isExplainOnly(tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The sequence's own form, s.nextval, counts too.
        if (isAt(tokens, i, {"NEXTVAL", "SETVAL"}))
            return upper(tokens[i]) + " changes a sequence.";
        if (isAt(tokens, i, {"NEXT"}) && isAt(tokens, i + 1, {"VALUE"}) && isAt(tokens, i + 2, {"FOR"}))
            return "NEXT VALUE FOR changes a sequence.";
        const bool isName = i > 0 && (tokens[i - 1].isSymbol('.') || tokens[i - 1].isSymbol('@'));
        if (!locks || isName)
            continue;
        if (isAt(tokens, i, {"FOR"}) && isAt(tokens, i + 1, {"UPDATE", "SHARE"}))
            return "SELECT … FOR " + upper(tokens[i + 1]) + " locks the rows that it reads.";
        if (isAt(tokens, i, {"LOCK"}) && isAt(tokens, i + 1, {"IN"}) && isAt(tokens, i + 2, {"SHARE"}))
            return "SELECT … LOCK IN SHARE MODE locks the rows that it reads.";
    }
    return std::nullopt;
}

QString storedCallSentence(const QString &name)
{
    return name + "() isn't built into the server, and a stored function can change data.";
}

/// Statements that run code which can't be judged from their text.
std::optional<QString> runsHiddenStatements(Tokens tokens)
{
    if (isAt(tokens, 0, {"BEGIN"}) && isAt(tokens, 1, {"NOT"}))
        return "BEGIN NOT ATOMIC runs a block of statements that may modify the database.";
    if (isAt(tokens, 0, {"CALL"}))
        return "CALL runs a stored procedure that may modify the database.";
    if (isAt(tokens, 0, {"EXECUTE"}))
        return "EXECUTE runs a statement that may modify the database.";
    return std::nullopt;
}

Risk riskOf(Tokens reading)
{
    using enum Risk::Level;
    const Tokens tokens = innerStatement(reading);
    if (isAt(tokens, 0, {"DROP"})) {
        const Tokens object = fromFirstWord(tokens.subspan(1));
        const QString name = object.empty() ? "an object" : upper(object[0]).toLower();
        return {destructive, "This DROP permanently removes " + name + "."};
    }
    if (isAt(tokens, 0, {"TRUNCATE"}))
        return {destructive, "TRUNCATE deletes every row and can't be rolled back."};
    if (isAt(tokens, 0, {"DELETE"}) && fromOuter(tokens, {"WHERE"}).empty())
        return {destructive, "DELETE without WHERE removes every row in the table."};
    if (isAt(tokens, 0, {"UPDATE"}) && fromOuter(tokens, {"WHERE"}).empty())
        return {destructive, "UPDATE without WHERE changes every row in the table."};
    if (isAt(tokens, 0, {"CREATE"}) && isAt(tokens, 1, {"OR"}) && isAt(tokens, 3, {"TABLE", "DATABASE", "SCHEMA"}))
        return {destructive, "CREATE OR REPLACE permanently removes the existing " + upper(tokens[3]).toLower() + "."};
    if (isAt(tokens, 0, {"ALTER"}))
        return {write, "ALTER changes table structure and may lock a large table."};
    if (isAt(tokens, 0, {"DELETE", "UPDATE", "INSERT", "REPLACE", "CREATE", "RENAME", "GRANT", "REVOKE", "LOAD"}))
        return {write, upper(tokens[0]) + " modifies the database."};
    const Tokens statement = afterSetStatement(reading);
    if (auto sentence = runsHiddenStatements(statement))
        return {write, *sentence};
    if (auto sentence = writeWhileReading(statement))
        return {write, *sentence};
    if (const auto name = firstStoredFunctionCall(reading))
        return {write, storedCallSentence(*name)};
    return {};
}

bool hasWriteVerb(Tokens tokens)
{
    for (size_t i = 0; i < tokens.size(); ++i) {
        // INSERT( and REPLACE( are string functions.
        if (isAt(tokens, i, {"UPDATE", "DELETE"})
            || (isAt(tokens, i, {"INSERT", "REPLACE"}) && !isAt(tokens, i + 1, {"("})))
            return true;
    }
    return false;
}

/// A variable's name may be quoted in any way.
bool names(Tokens tokens, Keywords variables)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const bool isValue = tokens[i].kind == Kind::string && tokens[i - 1].isSymbol('=');
        if (!isValue && isOneOf(unquoted(tokens[i].text), variables))
            return true;
    }
    return false;
}

std::optional<QString> setViolation(Tokens tokens)
{
    if (names(tokens, {"GLOBAL", "PERSIST", "PERSIST_ONLY"}) || has(tokens, {"PASSWORD", "ROLE"}))
        return "This SET changes server or account settings.";
    if (names(tokens, {"TRANSACTION_READ_ONLY", "TX_READ_ONLY"})
        || (has(tokens, {"TRANSACTION"}) && has(tokens, {"WRITE"})))
        return "Read-only can't be switched off from a query.";
    return std::nullopt;
}

std::optional<QString> fileViolation(Tokens tokens)
{
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (isAt(tokens, i, {"INTO"}) && isAt(tokens, i + 1, {"OUTFILE", "DUMPFILE"}))
            return "SELECT … INTO " + upper(tokens[i + 1]) + " writes a file on the server.";
    }
    return std::nullopt;
}

/// Whether ANALYZE runs a statement that reads, as EXPLAIN ANALYZE does, and shows how it ran; ANALYZE TABLE
/// updates a table's statistics.
bool analyzesARead(Tokens tokens)
{
    const size_t verb = isAt(tokens, 1, {"FORMAT"}) ? 4 : 1;
    return isAt(tokens, verb, {"SELECT", "WITH", "VALUES"}) || (verb < tokens.size() && tokens[verb].isSymbol('('));
}

/// Whether the opening words belong to a statement that may be harmless.
bool opensARead(Tokens tokens)
{
    if (isAt(tokens, 0, {"CHECK"}))
        return isAt(tokens, 1, {"TABLE"});
    if (isAt(tokens, 0, {"START"}))
        return isAt(tokens, 1, {"TRANSACTION"});
    if (isAt(tokens, 0, {"ANALYZE"}))
        return analyzesARead(tokens);
    // Any other word after BEGIN opens a block of statements.
    if (isAt(tokens, 0, {"BEGIN"}))
        return fromFirstWord(tokens.subspan(isAt(tokens, 1, {"WORK"}) ? 2 : 1)).empty();
    return isAt(tokens, 0,
                {"SELECT", "TABLE", "VALUES", "WITH", "EXPLAIN", "DESCRIBE", "DESC", "SHOW", "USE", "HELP", "CHECKSUM",
                 "COMMIT", "ROLLBACK", "SET"});
}

std::optional<QString> violationOf(Tokens reading)
{
    Tokens tokens = fromFirstWord(reading);
    while (isSetStatement(tokens)) {
        const Tokens inner = fromOuter(tokens, {"FOR"});
        if (auto violation = setViolation(tokens.first(tokens.size() - inner.size())))
            return violation;
        tokens = inner.empty() ? inner : fromFirstWord(inner.subspan(1));
    }
    if (!tokens.empty() && !opensARead(tokens))
        return upper(tokens[0]) + " can change data.";
    if (const auto name = firstStoredFunctionCall(reading))
        return storedCallSentence(*name);
    if (tokens.empty())
        return std::nullopt;
    if (auto violation = writeWhileReading(tokens))
        return violation;
    if (auto violation = fileViolation(tokens))
        return violation;
    if (isAt(tokens, 0, {"WITH"}) && hasWriteVerb(tokens))
        return "This WITH statement modifies rows.";
    if (isAt(tokens, 0, {"EXPLAIN", "DESCRIBE", "DESC"}) && has(tokens, {"ANALYZE"}) && hasWriteVerb(tokens))
        return "EXPLAIN ANALYZE runs the statement.";
    if (isAt(tokens, 0, {"ANALYZE"}) && hasWriteVerb(tokens))
        return "ANALYZE runs the statement.";
    if (isAt(tokens, 0, {"START"}) && has(tokens, {"WRITE"}))
        return "READ WRITE transactions are off on this connection.";
    return isAt(tokens, 0, {"SET"}) ? setViolation(tokens) : std::nullopt;
}

/// Whether the text ends outside quotes and block comments, whichever way backslashes work.
bool endsOutsideQuotesAndComments(QStringView sql)
{
    using enum SQLScanner::Escapes;
    return std::ranges::all_of(std::array{inStrings, inSingleQuotes, nowhere}, [sql](SQLScanner::Escapes escapes) {
        SQLScanner scanner(sql, SQLScanner::Open::nothing, escapes);
        while (scanner.next()) {
        }
        return scanner.open() == SQLScanner::Open::nothing;
    });
}

/// Where a default LIMIT belongs; nothing when the statement takes none.
std::optional<qsizetype> limitPosition(Tokens tokens)
{
    if (!isAt(fromFirstWord(tokens), 0, {"SELECT"}) || !has(tokens, {"FROM"})
        || has(tokens, {"LIMIT", "INTO", "UNION", "FETCH"}))
        return std::nullopt;
    while (tokens.back().isSymbol(';'))
        tokens = tokens.first(tokens.size() - 1);

    const Keywords closers = {"FOR", "LOCK", "PROCEDURE", "OFFSET"};
    for (Tokens rest = fromOuter(tokens, closers); !rest.empty(); rest = fromOuter(rest.subspan(1), closers)) {
        if (isAt(rest, 0, {"OFFSET"}) && isAt(rest, 2, {"ROW", "ROWS"}))
            return std::nullopt;
        if (isAt(rest, 0, {"LOCK", "PROCEDURE"}) || (isAt(rest, 0, {"FOR"}) && isAt(rest, 1, {"UPDATE", "SHARE"})))
            return tokens[tokens.size() - rest.size() - 1].end();
    }
    return tokens.back().end();
}

} // namespace

std::optional<QString> leadingKeyword(const QString &sql)
{
    const Reading reading = usualReading(sql, 1);
    const Tokens tokens = fromFirstWord(reading);
    return tokens.empty() ? std::nullopt : std::optional(upper(tokens[0]));
}

bool returnsRows(const QString &sql)
{
    return isOneOf(leadingKeyword(sql).value_or(""),
                   {"SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "WITH", "TABLE", "VALUES", "CALL", "HELP"});
}

bool isRowWrite(const QString &sql)
{
    const auto readings = possibleReadings(sql);
    return readings && std::ranges::all_of(*readings, [](const Reading &reading) {
               const Tokens tokens = fromFirstWord(reading);
               return isAt(isAt(tokens, 0, {"WITH"}) ? fromVerb(tokens) : tokens, 0, {"UPDATE", "DELETE"});
           });
}

Risk risk(const QString &sql)
{
    const auto readings = possibleReadings(sql);
    if (!readings)
        return {Risk::Level::destructive, unjudgeable};
    Risk worst;
    for (const Reading &reading : *readings) {
        if (Risk risk = riskOf(reading); risk.level > worst.level)
            worst = std::move(risk);
    }
    return worst;
}

std::optional<QString> readOnlyViolation(const QString &sql)
{
    // Every statement is judged for the log, and a bulk INSERT need not be read to its end.
    if (const auto keyword = leadingKeyword(sql); keyword == "INSERT" || keyword == "REPLACE")
        return *keyword + " can change data.";
    const auto readings = possibleReadings(sql);
    if (!readings)
        return unjudgeable;
    for (const Reading &reading : *readings) {
        if (auto violation = violationOf(reading))
            return violation;
    }
    return std::nullopt;
}

QString applyingDefaultLimit(const QString &sql, qint64 limit)
{
    if (!endsOutsideQuotesAndComments(sql))
        return sql;
    const auto readings = possibleReadings(sql);
    const auto position = readings ? limitPosition(readings->front()) : std::nullopt;
    if (!position
        || std::ranges::any_of(*readings, [&](const Reading &other) { return limitPosition(other) != position; }))
        return sql;
    QStringView rest = QStringView(sql).sliced(*position);
    while (rest.trimmed().startsWith(u';'))
        rest = rest.trimmed().sliced(1);
    return (sql.first(*position) + " LIMIT " + QString::number(limit) + rest.toString()).trimmed();
}

} // namespace tovra::SQL
