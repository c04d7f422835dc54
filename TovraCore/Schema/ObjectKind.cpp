#include "TovraCore/Schema/ObjectKind.h"

#include "TovraCore/SQL/Compound.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Scanner.h"
#include "TovraCore/SQL/Splitter.h"

namespace tovra::ObjectDDL {

namespace {

std::optional<ObjectKind> kindNamedBy(const SQLToken &token)
{
    return token.kind == SQLToken::Kind::word ? fromRawValue<ObjectKind>(token.text.toLower()) : std::nullopt;
}

bool isProgram(QStringView text)
{
    const auto made = kind(text.toString());
    return made && *made != ObjectKind::view;
}

/// The statements from `from` to `end`, each cut where the server would end it.
void addStatements(std::vector<SQL::Statement> &statements, const QString &text, qsizetype from, qsizetype end)
{
    while (from < end) {
        const QString rest = text.mid(from, end - from);
        const qsizetype length = SQL::compoundEnd(rest);
        const SQL::Statement statement{rest.left(length).trimmed(), from, length};
        if (!SQLLexer::tokens(statement.text).empty())
            statements.push_back(statement);
        from += length + 1;
    }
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

std::vector<SQL::Statement> statements(const QString &text)
{
    std::vector<SQL::Statement> found;
    SQL::Splitter splitter(text);
    while (const auto range = splitter.next()) {
        const QStringView code = QStringView(text).sliced(range->codeLocation, range->end() - range->codeLocation);
        if (range->delimiter != u";") {
            // Between DELIMITER lines a piece is sent as it stands, so whatever follows a semicolon in it is a
            // statement of its own.
            addStatements(found, text, range->codeLocation, range->end());
        } else if (isProgram(code)) {
            // Without DELIMITER lines, a stored program's body runs on past the semicolons inside its blocks.
            const qsizetype end = range->codeLocation + SQL::compoundEnd(text.mid(range->codeLocation));
            found.push_back({text.mid(range->codeLocation, end - range->codeLocation).trimmed(), range->codeLocation,
                             end - range->codeLocation});
            splitter.resume({.location = end + 1, .delimiter = ";"});
        } else {
            found.push_back(range->in(text));
        }
    }
    return found;
}

QString normalize(const QString &text)
{
    const std::vector<SQL::Statement> pieces = statements(text);
    if (pieces.size() == 1)
        return pieces.front().text;
    const auto first = std::ranges::find_if(
        pieces, [](const SQL::Statement &piece) { return SQL::leadingKeyword(piece.text) == "CREATE"; });
    return first == pieces.end() ? text : first->text;
}

QString nameIn(const SQLToken &token)
{
    return token.kind == SQLToken::Kind::string && token.text.startsWith(u'"') ? SQL::unquoted(token.text, false)
                                                                               : token.identifier();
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
    return rest.empty() ? std::nullopt : std::optional(nameIn(rest[0]));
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
    // Only the words before the name count, however long the definition that follows.
    const auto isWord = [](const SQLScanner::Token &token, QAnyStringView word) {
        return token.kind == SQLToken::Kind::word
               && QAnyStringView::compare(token.text, word, Qt::CaseInsensitive) == 0;
    };
    SQLScanner scanner(createSQL);
    bool isFirst = true;
    while (const auto token = scanner.next()) {
        if (token->isTrivia())
            continue;
        if (std::exchange(isFirst, false) && !isWord(*token, u"CREATE"))
            return std::nullopt;
        if (isWord(*token, u"TABLE") || isWord(*token, u"INDEX"))
            return std::nullopt;
        if (token->kind == SQLToken::Kind::word) {
            if (const auto named = fromRawValue<ObjectKind>(token->text.toString().toLower()))
                return named;
        }
    }
    return std::nullopt;
}

} // namespace tovra::ObjectDDL
