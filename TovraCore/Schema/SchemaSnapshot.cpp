#include "TovraCore/Schema/SchemaSnapshot.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/DBObject.h"
#include "TovraCore/Schema/InformationSchemaRows.h"
#include "TovraCore/Schema/LossyText.h"
#include "TovraCore/Schema/ObjectSave.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Server/ReaderPool.h"

#include <QRegularExpression>

namespace tovra {

namespace {

QString withoutDefiner(QString createSQL)
{
    // A role is a definer without a host.
    static const QString name = R"((?:`(?:[^`]|``)*`|'(?:[^']|'')*'|"(?:[^"]|"")*"|[^\s@]+))";
    static const QRegularExpression definer(R"(\A(CREATE\s+)DEFINER\s*=\s*)" + name + "(?:@" + name + R"()?\s*)");
    return createSQL.replace(definer, "\\1");
}

/// Takes the database's name off the names that it qualifies.
struct Unqualifier
{
    QString schema;
    Qt::CaseSensitivity nameCase;
    QSet<QString> objects; ///< the names of what the database holds

    QString operator()(QString sql, ObjectKind kind) const
    {
        const std::vector<SQLToken> tokens = SQLLexer::tokens(sql);
        const auto isDot = [&](qsizetype at) { return at >= 0 && at < std::ssize(tokens) && tokens[at].isSymbol("."); };
        std::vector<qsizetype> qualifiers;
        bool namesATable = false;
        for (qsizetype at = 0; at < std::ssize(tokens); ++at) {
            if (!isSchemaName(tokens[at], kind))
                continue;
            if (!isDot(at + 1))
                namesATable = true;
            else if (!isDot(at - 1) && at + 2 < std::ssize(tokens))
                qualifiers.push_back(at);
        }
        for (const qsizetype at : qualifiers | std::views::reverse) {
            // Where a table or an alias has the database's name, `shop`.`total` can be one of its columns.
            if (!namesATable || isDot(at + 3) || objects.contains(SQL::unquoted(tokens[at + 2].text)))
                sql.remove(tokens[at].location, tokens[at + 2].location - tokens[at].location);
        }
        return sql;
    }

    /// The server gives a trigger back as it was typed, and with its qualifiers it would be created in the source.
    bool isSchemaName(const SQLToken &token, ObjectKind kind) const
    {
        const bool isName =
            token.kind == SQLToken::Kind::quotedIdent
            || (kind == ObjectKind::trigger && (token.kind == SQLToken::Kind::word || token.text.startsWith('"')));
        return isName && SQL::unquoted(token.text).compare(schema, nameCase) == 0;
    }
};

/// The SELECT of SHOW CREATE VIEW, which keeps the character-set introducers of its literals that
/// information_schema leaves out. Empty when the text is not of that shape.
QString selectOf(const QString &createSQL)
{
    static const QRegularExpression check(R"(\s+WITH\s+(CASCADED|LOCAL)\s+CHECK\s+OPTION\s*\z)",
                                          QRegularExpression::CaseInsensitiveOption);
    const std::vector<SQLToken> tokens = SQLLexer::tokens(createSQL);
    const auto view = std::ranges::find_if(tokens, [](const SQLToken &token) { return token.isWord("VIEW"); });
    size_t at = size_t(view - tokens.begin()) + 2;
    if (at < tokens.size() && tokens[at].isSymbol("."))
        at += 2;
    if (at >= tokens.size() || !tokens[at].isWord("AS"))
        return {};
    return createSQL.mid(tokens[at].end()).trimmed().remove(check);
}

/// SHOW CREATE VIEW; nothing for an account without SHOW VIEW.
std::optional<QString> exactView(MySQLClient &client, const QString &schema, const QString &name)
{
    try {
        return DBObject{ObjectKind::view, schema, name}.loadCreateSQL(client);
    } catch (const ServerError &error) {
        if (!error.isRefusal())
            throw;
        return std::nullopt;
    }
}

/// From a row of information_schema.VIEWS and what SHOW CREATE VIEW gave.
SchemaSnapshot::View viewFrom(const TextRow &row, const std::optional<QString> &exact)
{
    QString definition = field(row, 1);
    if (const QString select = selectOf(exact.value_or("")); !select.isEmpty())
        definition = select;
    else if (LossyText::isSuspect(definition))
        definition = LossyText::restored(definition, exact.value_or("")).value_or("");
    return {definition,
            row[2].value_or("DEFINER"),
            row[3].value_or("NONE"),
            {.characterSetClient = row[4], .collationConnection = row[5]}};
}

/// A database of this many tables and views costs the server more to read, table by table, than further
/// connections cost to open; below it the reads stay on the one connection.
constexpr qint64 manyTables = 500;
constexpr int furtherReaders = 5;

} // namespace

SchemaSnapshot SchemaSnapshot::load(MySQLClient &client, const QString &schema)
{
    // Counting the names opens no table.
    const qint64 count =
        client.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + SQL::literal(schema))
            .value_or("0")
            .toLongLong();
    ReaderPool readers(client, count >= manyTables ? furtherReaders : 0);
    return load(readers, schema);
}

SchemaSnapshot SchemaSnapshot::load(ReaderPool &readers, const QString &schema)
{
    MySQLClient &client = readers.client();
    SchemaSnapshot snapshot{.schema = schema, .flavor = client.flavor()};
    InformationSchemaRows rows;
    std::vector<TextRow> viewRows;
    std::vector<DBObject> objects;
    std::vector<ReaderPool::Read> lists = InformationSchemaRows::reads(rows, schema, std::nullopt, client.flavor());
    lists.push_back([&](MySQLClient &reader) {
        viewRows = reader.strings("SELECT TABLE_NAME, VIEW_DEFINITION, SECURITY_TYPE, CHECK_OPTION, "
                                  "CHARACTER_SET_CLIENT, COLLATION_CONNECTION FROM information_schema.VIEWS WHERE "
                                  "TABLE_SCHEMA = "
                                  + SQL::literal(schema));
    });
    lists.push_back([&](MySQLClient &reader) { objects = DBObject::list(reader, schema); });
    lists.push_back([&](MySQLClient &reader) {
        snapshot.collation = reader
                                 .scalar("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE "
                                         "SCHEMA_NAME = "
                                         + SQL::literal(schema))
                                 .value_or(QString());
    });
    readers.run(lists);

    // The tables are made from the rows while the other connections read each object with a statement of its own.
    std::vector<std::optional<QString>> exactViews(viewRows.size());
    std::vector<std::optional<ObjectDefinition>> definitions(objects.size());
    std::vector<ReaderPool::Read> reads{
        [&](MySQLClient &reader) { snapshot.tables = TableDesign::loadAll(reader, rows, schema); }};
    for (size_t at = 0; at < viewRows.size(); ++at) {
        reads.push_back(
            [&, at](MySQLClient &reader) { exactViews[at] = exactView(reader, schema, field(viewRows[at], 0)); });
    }
    for (size_t at = 0; at < objects.size(); ++at) {
        reads.push_back([&, at](MySQLClient &reader) {
            definitions[at] = ObjectSave::read(reader, objects[at].kind, schema, objects[at].name);
        });
    }
    readers.run(reads);
    for (size_t at = 0; at < viewRows.size(); ++at)
        snapshot.views[field(viewRows[at], 0)] = viewFrom(viewRows[at], exactViews[at]);

    Unqualifier unqualified{schema, client.foldsNameCase() ? Qt::CaseInsensitive : Qt::CaseSensitive};
    for (const QString &name : snapshot.tables.keys() + snapshot.views.keys())
        unqualified.objects << name;
    for (const DBObject &object : objects)
        unqualified.objects << object.name;

    for (View &view : snapshot.views)
        view.definition = unqualified(view.definition, ObjectKind::view);
    for (size_t at = 0; at < objects.size(); ++at) {
        const DBObject &object = objects[at];
        const std::pair key{object.kind, object.name};
        const std::optional<ObjectDefinition> &definition = definitions[at];
        snapshot.routines[key] = unqualified(withoutDefiner(definition ? definition->sql : QString()), object.kind);
        if (definition)
            snapshot.routineSettings[key] = definition->settings;
    }
    return snapshot;
}

} // namespace tovra
