#include "TovraCore/SQL/Compound.h"

#include "TovraCore/SQL/Scanner.h"
#include "TovraCore/SQL/Words.h"

#include <vector>

namespace tovra::SQL {

namespace {

using Token = SQLScanner::Token;

std::vector<Token> codeTokens(const QString &sql, bool backslashEscapes)
{
    std::vector<Token> tokens;
    SQLScanner scanner(sql, backslashEscapes);
    while (const auto token = scanner.next()) {
        if (!token->isTrivia())
            tokens.push_back(*token);
    }
    return tokens;
}

/// Whether the parenthesis at `open` holds a comma of its own, as the IF() and REPEAT() functions' arguments do.
bool holdsArguments(const std::vector<Token> &tokens, size_t open)
{
    int depth = 0;
    for (size_t at = open; at < tokens.size(); ++at) {
        if (tokens[at].isSymbol('('))
            ++depth;
        else if (tokens[at].isSymbol(')') && --depth == 0)
            return false;
        else if (tokens[at].isSymbol(',') && depth == 1)
            return true;
    }
    return false;
}

/// Whether the IF at `at` is the IF EXISTS or IF NOT EXISTS behind what a statement creates, drops or changes:
/// DROP TABLE IF EXISTS, ADD COLUMN IF NOT EXISTS, DROP IF EXISTS.
bool isExistenceClause(const std::vector<Token> &tokens, size_t at)
{
    static const WordSet clauseOf("ADD BODY CHANGE COLUMN CONSTRAINT DATABASE DROP EVENT FULLTEXT FUNCTION INDEX KEY "
                                  "MODIFY PACKAGE PARTITION PERIOD PROCEDURE ROLE SCHEMA SEQUENCE SERVER SPATIAL TABLE "
                                  "TABLES TABLESPACE TRIGGER UNIQUE USER VIEW");
    const auto word = [&](size_t place) {
        return place < tokens.size() && tokens[place].kind == SQLToken::Kind::word ? tokens[place].text : QStringView();
    };
    const bool exists =
        isKeyword(word(at + 1), "EXISTS") || (isKeyword(word(at + 1), "NOT") && isKeyword(word(at + 2), "EXISTS"));
    return exists && at > 0 && clauseOf.contains(word(at - 1));
}

/// Whether the word at `at` opens a block that an END closes.
bool opensBlock(const std::vector<Token> &tokens, size_t at)
{
    const QStringView word = tokens[at].text;
    const auto next = [&](size_t ahead) {
        return at + ahead < tokens.size() ? tokens[at + ahead].text : QStringView();
    };
    // SELECT begin, end FROM t names two columns.
    if (isKeyword(word, "BEGIN"))
        return at == 0 || !(tokens[at - 1].isSymbol(',') || isOneOf(tokens[at - 1].text, {"SELECT", "AS", "BY"}));
    if (isOneOf(word, {"CASE", "LOOP", "WHILE"}))
        return true;
    // The IF [NOT] EXISTS of a statement that makes or drops something, and the IF() function, end with no END IF;
    // IF EXISTS (SELECT …) THEN and IF NOT done THEN open a block.
    if (isKeyword(word, "IF"))
        return !isExistenceClause(tokens, at) && !(next(1) == u"(" && holdsArguments(tokens, at + 1));
    if (isKeyword(word, "REPEAT"))
        return next(1) != u"(";
    // FOR x IN …, unlike FOR EACH ROW and FOR UPDATE.
    return isKeyword(word, "FOR") && isKeyword(next(2), "IN");
}

} // namespace

qsizetype compoundEnd(const QString &sql, bool backslashEscapes)
{
    const std::vector<Token> tokens = codeTokens(sql, backslashEscapes);
    std::vector<bool> open; ///< for each block open, whether a CASE opened it
    for (size_t at = 0; at < tokens.size(); ++at) {
        const Token &token = tokens[at];
        if (token.isSymbol(';') && open.empty())
            return token.location;
        // A qualified name such as t.end is a column.
        const bool isName =
            (at > 0 && tokens[at - 1].isSymbol('.')) || (at + 1 < tokens.size() && tokens[at + 1].isSymbol('.'));
        if (token.kind != SQLToken::Kind::word || isName)
            continue;
        if (isKeyword(token.text, "END")) {
            // A block ends after its last statement's semicolon, or with its own word; what ends right after an
            // expression is a CASE expression, and any other END there is a name.
            const bool namesBlock = at + 1 < tokens.size()
                                    && isOneOf(tokens[at + 1].text, {"IF", "CASE", "LOOP", "WHILE", "REPEAT", "FOR"});
            const bool endsBlock = namesBlock || at == 0 || tokens[at - 1].isSymbol(';')
                                   || isOneOf(tokens[at - 1].text, {"BEGIN", "ATOMIC"});
            if (!open.empty() && (endsBlock || open.back()))
                open.pop_back();
            if (namesBlock)
                ++at;
        } else if (opensBlock(tokens, at)) {
            open.push_back(isKeyword(token.text, "CASE"));
        }
    }
    return sql.size();
}

} // namespace tovra::SQL
