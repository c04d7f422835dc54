#include "TovraCore/SQL/Shape.h"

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

/// The keywords, types and built-in functions that may stand before a parenthesis and only compute.
bool isHarmlessBeforeParenthesis(QStringView word)
{
    static const WordSet words(
        "AGAINST ALL AND ANY AS BETWEEN BY CASE DISTINCT DIV ELSE EXCEPT EXISTS FROM HAVING IN INDEX INTERSECT "
        "INTERVAL JOIN KEY LIKE MATCH NOT ON OR OVER PARTITION REGEXP RLIKE ROW SELECT SOME THEN UNION UPDATE USING "
        "VALUES WHEN WHERE XOR BINARY CHAR DATETIME DECIMAL VARCHAR CAST CONVERT COALESCE DEFAULT GREATEST IF IFNULL "
        "ISNULL LEAST NULLIF "
        "ABS ACOS ASIN ATAN ATAN2 BIN BIT_COUNT CEIL CEILING CONV COS CRC32 DEGREES EXP FLOOR LN LOG LOG10 LOG2 MOD PI "
        "POW POWER RADIANS RAND ROUND SIGN SIN SQRT TAN TRUNCATE "
        "ASCII CHARACTER_LENGTH CHAR_LENGTH CONCAT CONCAT_WS ELT FIELD FIND_IN_SET FORMAT FROM_BASE64 HEX INSERT INSTR "
        "LCASE LEFT LENGTH LOCATE LOWER LPAD LTRIM MID OCTET_LENGTH POSITION QUOTE REGEXP_INSTR REGEXP_LIKE "
        "REGEXP_REPLACE REGEXP_SUBSTR REPEAT REPLACE REVERSE RIGHT RPAD RTRIM SOUNDEX SPACE STRCMP SUBSTR SUBSTRING "
        "SUBSTRING_INDEX TO_BASE64 TRIM UCASE UNHEX UPPER "
        "ADDDATE ADDTIME CONVERT_TZ CURDATE CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURTIME DATE DATEDIFF DATE_ADD "
        "DATE_FORMAT DATE_SUB DAY DAYNAME DAYOFMONTH DAYOFWEEK DAYOFYEAR EXTRACT FROM_DAYS FROM_UNIXTIME HOUR LAST_DAY "
        "MAKEDATE MAKETIME MINUTE MONTH MONTHNAME NOW QUARTER SECOND SEC_TO_TIME STR_TO_DATE SUBDATE SUBTIME SYSDATE "
        "TIME TIMEDIFF TIMESTAMP TIMESTAMPADD TIMESTAMPDIFF TIME_FORMAT TIME_TO_SEC TO_DAYS UNIX_TIMESTAMP UTC_DATE "
        "UTC_TIME UTC_TIMESTAMP WEEK WEEKDAY YEAR YEARWEEK "
        "JSON_ARRAY JSON_ARRAY_APPEND JSON_CONTAINS JSON_CONTAINS_PATH JSON_EXTRACT JSON_INSERT JSON_KEYS JSON_LENGTH "
        "JSON_MERGE_PATCH JSON_OBJECT JSON_OVERLAPS JSON_QUOTE JSON_REMOVE JSON_REPLACE JSON_SEARCH JSON_SET JSON_TYPE "
        "JSON_UNQUOTE JSON_VALID JSON_VALUE "
        "DENSE_RANK FIRST_VALUE LAG LAST_VALUE LEAD NTILE RANK ROW_NUMBER "
        "AES_DECRYPT AES_ENCRYPT BIN_TO_UUID CURRENT_USER DATABASE INET6_ATON INET6_NTOA INET_ATON INET_NTOA MD5 POINT "
        "SHA1 SHA2 ST_ASTEXT ST_GEOMFROMTEXT ST_X ST_Y USER UUID UUID_TO_BIN VERSION");
    return words.contains(word) || isAggregate(word);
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
    const TokenList tokens(reading);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TokenList::Token token = tokens[i], next = tokens[i + 1];
        const bool calls = token.isName() && next.isSymbol('(')
                           && (tokens[i - 1].isSymbol('.') || !isHarmlessBeforeParenthesis(token.text));
        const bool assigns = token.kind == SQLToken::Kind::symbol && token.text.startsWith(u':');
        if (calls || assigns || isOneOf(token.text, {"NEXTVAL", "INTO", "LOCK"})
            || (isKeyword(token.text, "NEXT") && isKeyword(next.text, "VALUE"))
            || (isKeyword(token.text, "FOR") && isOneOf(next.text, {"UPDATE", "SHARE"})))
            return true;
    }
    return false;
}

} // namespace

bool selectsTableRows(const QString &sql)
{
    return std::ranges::all_of(possibleReadings(sql), [](const Reading &reading) { return selectsTableRows(reading); });
}

bool hasSideEffects(const QString &sql)
{
    return std::ranges::any_of(possibleReadings(sql), [](const Reading &reading) { return hasSideEffects(reading); });
}

} // namespace tovra::SQL
