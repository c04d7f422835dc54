#include "TovraCore/Schema/SchemaSnapshot.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/DBObject.h"
#include "TovraCore/Schema/LossyText.h"
#include "TovraCore/Schema/ObjectSave.h"
#include "TovraCore/Server/MySQLClient.h"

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

QMap<QString, SchemaSnapshot::View> loadViews(MySQLClient &client, const QString &schema)
{
    QMap<QString, SchemaSnapshot::View> views;
    for (const TextRow &row :
         client.strings("SELECT TABLE_NAME, VIEW_DEFINITION, SECURITY_TYPE, CHECK_OPTION, CHARACTER_SET_CLIENT, "
                        "COLLATION_CONNECTION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = "
                        + SQL::literal(schema))) {
        const QString name = field(row, 0);
        QString definition = field(row, 1);
        std::optional<QString> exact;
        try {
            exact = DBObject{ObjectKind::view, schema, name}.loadCreateSQL(client);
        } catch (const ServerError &error) { // an account without SHOW VIEW
            if (!error.isRefusal())
                throw;
        }
        if (const QString select = selectOf(exact.value_or("")); !select.isEmpty())
            definition = select;
        else if (LossyText::isSuspect(definition))
            definition = LossyText::restored(definition, exact.value_or("")).value_or("");
        views[name] = {definition,
                       row[2].value_or("DEFINER"),
                       row[3].value_or("NONE"),
                       {.characterSetClient = row[4], .collationConnection = row[5]}};
    }
    return views;
}

} // namespace

SchemaSnapshot SchemaSnapshot::load(MySQLClient &client, const QString &schema)
{
    SchemaSnapshot snapshot{.schema = schema,
                            .collation = client
                                             .scalar("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
                                                     "WHERE SCHEMA_NAME = "
                                                     + SQL::literal(schema))
                                             .value_or(QString()),
                            .tables = TableDesign::loadAll(client, schema),
                            .views = loadViews(client, schema),
                            .flavor = client.flavor()};
    const std::vector<DBObject> objects = DBObject::list(client, schema);

    Unqualifier unqualified{schema, client.foldsNameCase() ? Qt::CaseInsensitive : Qt::CaseSensitive};
    for (const QString &name : snapshot.tables.keys() + snapshot.views.keys())
        unqualified.objects << name;
    for (const DBObject &object : objects)
        unqualified.objects << object.name;

    for (View &view : snapshot.views)
        view.definition = unqualified(view.definition, ObjectKind::view);
    for (const DBObject &object : objects) {
        const std::pair key{object.kind, object.name};
        const std::optional<ObjectDefinition> definition = ObjectSave::read(client, object.kind, schema, object.name);
        snapshot.routines[key] = unqualified(withoutDefiner(definition ? definition->sql : QString()), object.kind);
        if (definition)
            snapshot.routineSettings[key] = definition->settings;
    }
    return snapshot;
}

} // namespace tovra
