#include "TovraCore/Schema/ObjectKind.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Splitter.h"

#include <QRegularExpression>

namespace tovra::ObjectDDL {

namespace {

std::optional<ObjectKind> kindNamedBy(const SQLToken &token)
{
    return token.kind == SQLToken::Kind::word ? fromRawValue<ObjectKind>(token.text.toLower()) : std::nullopt;
}

bool hasDelimiterLine(const QString &text)
{
    static const QRegularExpression line(R"((?im)^[ \t]*DELIMITER[ \t]+\S+[ \t\r]*$)");
    return text.contains(line);
}

bool holdsEnd(const SQL::Statement &statement)
{
    return std::ranges::any_of(SQLLexer::tokens(statement.text),
                               [](const SQLToken &token) { return token.isWord("END"); });
}

} // namespace

QString showCreate(ObjectKind kind, const QString &schema, const QString &name)
{
    return "SHOW CREATE " + rawValue(kind).toUpper() + ' ' + SQL::qualified(schema, name);
}

QString drop(ObjectKind kind, const QString &schema, const QString &name)
{
    return "DROP " + rawValue(kind).toUpper() + " IF EXISTS " + SQL::qualified(schema, name);
}

QString templateSQL(ObjectKind kind, const QString &table)
{
    const QString quoted = SQL::ident(table);
    switch (kind) {
    case ObjectKind::view:
        return "CREATE VIEW `new_view` AS\nSELECT *\nFROM " + quoted + "\nWHERE 1 = 1";
    case ObjectKind::procedure:
        return "CREATE PROCEDURE `new_procedure`(IN p_id INT)\nBEGIN\n  SELECT * FROM " + quoted
               + " WHERE id = p_id;\nEND";
    case ObjectKind::function:
        return "CREATE FUNCTION `new_function`(x INT)\nRETURNS INT\nDETERMINISTIC\nBEGIN\n  RETURN x * 2;\nEND";
    case ObjectKind::trigger:
        return "CREATE TRIGGER `new_trigger`\nBEFORE INSERT ON " + quoted
               + "\nFOR EACH ROW\nBEGIN\n  -- SET NEW.created_at = NOW();\nEND";
    case ObjectKind::event:
        return "CREATE EVENT `new_event`\nON SCHEDULE EVERY 1 DAY\nSTARTS CURRENT_TIMESTAMP + INTERVAL 1 HOUR\n"
               "DO\nBEGIN\n  DELETE FROM "
               + quoted + " WHERE created_at < NOW() - INTERVAL 30 DAY;\nEND";
    }
    Q_UNREACHABLE();
}

QString normalize(const QString &text)
{
    const std::vector<SQL::Statement> pieces = SQL::split(text);
    if (pieces.size() == 1)
        return pieces.front().text;
    const auto first = std::ranges::find_if(
        pieces, [](const SQL::Statement &piece) { return SQL::leadingKeyword(piece.text) == "CREATE"; });
    if (first == pieces.end())
        return text;
    if (hasDelimiterLine(text) || kind(first->text).value_or(ObjectKind::view) == ObjectKind::view)
        return first->text;

    // BEGIN and END are also legal column names, so they can't be paired. The last END never cuts a body short.
    auto last = pieces.end() - 1;
    while (last != first && !holdsEnd(*last))
        --last;
    return text.mid(first->location, last->end() - first->location).trimmed();
}

std::optional<QString> name(const QString &createSQL)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(createSQL);
    const auto kindWord = std::ranges::find_if(tokens, [](const SQLToken &token) { return bool(kindNamedBy(token)); });
    if (kindWord == tokens.end())
        return std::nullopt;
    std::span<const SQLToken> rest(kindWord + 1, tokens.end());
    if (rest.size() >= 3 && rest[0].isWord("IF"))
        rest = rest.subspan(3);
    if (rest.size() >= 3 && rest[1].isSymbol("."))
        rest = rest.subspan(2);
    return rest.empty() ? std::nullopt : std::optional(rest[0].identifier());
}

QString replacing(const QString &createSQL)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(createSQL);
    if (tokens.size() < 2 || !tokens[0].isWord("CREATE") || tokens[1].isWord("OR"))
        return createSQL;
    if (tokens[1].isWord("VIEW"))
        return QString(createSQL).replace(tokens[0].location, tokens[1].end() - tokens[0].location,
                                          "CREATE OR REPLACE VIEW");
    return QString(createSQL).insert(tokens[0].end(), " OR REPLACE");
}

std::optional<ObjectKind> kind(const QString &createSQL)
{
    const std::vector<SQLToken> tokens = SQLLexer::tokens(createSQL);
    if (tokens.empty() || !tokens.front().isWord("CREATE"))
        return std::nullopt;
    for (const SQLToken &token : tokens) {
        if (token.isWord("TABLE") || token.isWord("INDEX"))
            break;
        if (const auto named = kindNamedBy(token))
            return named;
    }
    return std::nullopt;
}

} // namespace tovra::ObjectDDL
