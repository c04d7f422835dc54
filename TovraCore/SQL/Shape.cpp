#include "TovraCore/SQL/Shape.h"

#include "TovraCore/SQL/Functions.h"
#include "TovraCore/SQL/Reading.h"
#include "TovraCore/SQL/TokenList.h"
#include "TovraCore/SQL/Words.h"

namespace tovra::SQL {

namespace {

bool isAggregate(QStringView word)
{
    static const WordSet words("AVG BIT_AND BIT_OR BIT_XOR COUNT GROUP_CONCAT JSON_ARRAYAGG JSON_OBJECTAGG MAX MIN "
                               "ST_COLLECT STD STDDEV STDDEV_POP STDDEV_SAMP SUM VARIANCE VAR_POP VAR_SAMP");
    return words.contains(word);
}

/// The tokens outside subqueries, of which only the empty parentheses remain.
TokenList withoutSubqueries(const TokenList &tokens)
{
    std::vector<TokenList::Token> outer;
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (depth > 0)
            depth += tokens[i].isSymbol('(') - tokens[i].isSymbol(')');
        if (depth > 0)
            continue;
        outer.push_back(tokens[i]);
        depth = tokens[i].isSymbol('(') && isOneOf(tokens[i + 1].text, {"SELECT", "WITH"});
    }
    return TokenList(std::move(outer));
}

bool mergesRows(const TokenList &tokens, qsizetype i)
{
    if (tokens[i - 1].isSymbol('.'))
        return false;
    return (isAggregate(tokens[i].text) && tokens[i + 1].isSymbol('('))
           || (isKeyword(tokens[i].text, "GROUP") && !isKeyword(tokens[i - 1].text, "FOR"))
           || isOneOf(tokens[i].text, {"DISTINCT", "DISTINCTROW", "UNION", "INTERSECT", "EXCEPT", "MINUS", "JOIN",
                                       "STRAIGHT_JOIN", "PROCEDURE", "SYSTEM_TIME"});
}

/// The server describes the result of DEFAULT(a) or VALUE(a) as the column itself.
bool posesAsColumn(const TokenList &tokens, qsizetype i)
{
    return isOneOf(tokens[i].text, {"DEFAULT", "VALUE", "VALUES"}) && tokens[i + 1].isSymbol('(');
}

bool selectsTableRows(const Reading &reading)
{
    const TokenList tokens = withoutSubqueries(TokenList(reading));
    bool hasTable = false;
    bool isInFrom = false;
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        depth += tokens[i].isSymbol('(') - tokens[i].isSymbol(')');
        if (mergesRows(tokens, i) || posesAsColumn(tokens, i) || (isInFrom && depth == 0 && tokens[i].isSymbol(',')))
            return false;
        if (depth > 0 || tokens[i - 1].isSymbol('.'))
            continue;
        if (isKeyword(tokens[i].text, "FROM"))
            isInFrom = hasTable = tokens[i + 1].isName() && !tokens[i + 2].isSymbol('(');
        else if (isOneOf(tokens[i].text, {"WHERE", "HAVING", "ORDER", "LIMIT"})
                 && !isKeyword(tokens[i - 1].text, "FOR"))
            isInFrom = false;
    }
    return hasTable && isKeyword(tokens[0].text, "SELECT");
}

bool hasSideEffects(const Reading &reading)
{
    if (firstStoredFunctionCall(reading))
        return true;
    const TokenList tokens(reading);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TokenList::Token token = tokens[i], next = tokens[i + 1];
        const bool assigns = token.kind == SQLToken::Kind::symbol && token.text.startsWith(u':');
        if (assigns || isOneOf(token.text, {"NEXTVAL", "SETVAL", "INTO", "LOCK"})
            || (isKeyword(token.text, "NEXT") && isKeyword(next.text, "VALUE"))
            || (isKeyword(token.text, "FOR") && isOneOf(next.text, {"UPDATE", "SHARE"})))
            return true;
    }
    return false;
}

} // namespace

bool selectsTableRows(const QString &sql)
{
    const auto readings = possibleReadings(sql);
    return readings && std::ranges::all_of(*readings, [](const Reading &reading) { return selectsTableRows(reading); });
}

bool hasSideEffects(const QString &sql)
{
    const auto readings = possibleReadings(sql);
    return !readings || std::ranges::any_of(*readings, [](const Reading &reading) { return hasSideEffects(reading); });
}

bool countsFoundRows(const QString &sql)
{
    const auto readings = possibleReadings(sql);
    return !readings || std::ranges::any_of(*readings, [](const Reading &reading) {
        return std::ranges::any_of(
            reading, [](const SQLScanner::Token &token) { return isKeyword(token.text, "SQL_CALC_FOUND_ROWS"); });
    });
}

} // namespace tovra::SQL
