#include "TovraCore/Schema/ObjectSave.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QRegularExpression>
#include <QUuid>

namespace tovra::ObjectSave {

namespace {

using Tokens = std::vector<SQLToken>;

const QString scratchPrefix = "tovra_check_";

QString upperKind(ObjectKind kind)
{
    return rawValue(kind).toUpper();
}

/// Whether two names are one object's: routine and event names are the same in any letter case, trigger names are
/// not, and view names are where the server folds the case of table names.
bool sameName(MySQLClient &client, ObjectKind kind, const QString &a, const QString &b)
{
    const bool folds = kind == ObjectKind::procedure || kind == ObjectKind::function || kind == ObjectKind::event
                       || (kind == ObjectKind::view && client.foldsNameCase());
    return a.compare(b, folds ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

/// Where a CREATE statement names its object.
struct NamePlace
{
    std::optional<QString> qualifier;
    const SQLToken *nameToken = nullptr;
    size_t after = 0; ///< the index of the first token behind the name
};

std::optional<NamePlace> namePlace(const Tokens &tokens, ObjectKind kind)
{
    const auto kindWord = std::ranges::find_if(tokens, [&](const SQLToken &token) {
        return token.kind == SQLToken::Kind::word && token.isWord(upperKind(kind));
    });
    if (kindWord == tokens.end())
        return std::nullopt;
    size_t i = size_t(kindWord - tokens.begin()) + 1;
    if (i + 2 < tokens.size() && tokens[i].isWord("IF") && tokens[i + 1].isWord("NOT"))
        i += 3;
    NamePlace place;
    if (i + 2 < tokens.size() && tokens[i + 1].isSymbol(".")) {
        place.qualifier = ObjectDDL::nameIn(tokens[i]);
        i += 2;
    }
    if (i >= tokens.size())
        return std::nullopt;
    place.nameToken = &tokens[i];
    place.after = i + 1;
    return place;
}

/// The statement with its object's name replaced.
QString renamed(const QString &statement, ObjectKind kind, const QString &name)
{
    const Tokens tokens = SQLLexer::tokens(statement);
    const auto place = namePlace(tokens, kind);
    if (!place)
        throw Error("The statement names no " + rawValue(kind) + '.');
    return QString(statement).replace(place->nameToken->location, place->nameToken->length(), SQL::ident(name));
}

/// An event that never fires, whatever the statement said.
QString disabled(const QString &statement)
{
    const Tokens tokens = SQLLexer::tokens(statement);
    const auto doWord = std::ranges::find_if(tokens, [](const SQLToken &token) { return token.isWord("DO"); });
    if (doWord == tokens.end())
        return statement;
    // Blank out any ENABLE or DISABLE [ON SLAVE] first, so that the offsets hold, then put DISABLE where the clause
    // stands: before any COMMENT.
    QString text = statement;
    for (auto token = std::make_reverse_iterator(doWord); token != tokens.rend(); ++token) {
        if (!token->isWord("ENABLE") && !token->isWord("DISABLE"))
            continue;
        qsizetype end = token->end();
        const auto next = token.base();
        if (next != doWord && next->isWord("ON") && next + 1 != doWord && (next + 1)->isWord("SLAVE"))
            end = (next + 1)->end();
        text.replace(token->location, end - token->location, QString(end - token->location, u' '));
    }
    const auto comment =
        std::find_if(tokens.begin(), doWord, [](const SQLToken &token) { return token.isWord("COMMENT"); });
    text.insert((comment != doWord ? comment : doWord)->location, "DISABLE ");
    return text;
}

/// What a trigger fires on, and where a FOLLOWS or PRECEDES clause belongs.
struct TriggerShape
{
    QString timing;
    QString event;
    QString table;
    qsizetype orderAt = 0;
    bool hasOrder = false;
};

std::optional<TriggerShape> triggerShape(const QString &statement)
{
    const Tokens tokens = SQLLexer::tokens(statement);
    const auto place = namePlace(tokens, ObjectKind::trigger);
    if (!place || place->after + 7 > tokens.size())
        return std::nullopt;
    size_t i = place->after;
    TriggerShape shape{tokens[i].text.toUpper(), tokens[i + 1].text.toUpper()};
    if (!tokens[i + 2].isWord("ON"))
        return std::nullopt;
    i += 3;
    if (i + 2 < tokens.size() && tokens[i + 1].isSymbol("."))
        i += 2;
    shape.table = ObjectDDL::nameIn(tokens[i]);
    ++i;
    if (i + 3 > tokens.size() || !tokens[i].isWord("FOR") || !tokens[i + 1].isWord("EACH")
        || !tokens[i + 2].isWord("ROW"))
        return std::nullopt;
    shape.orderAt = tokens[i + 2].end();
    shape.hasOrder = i + 3 < tokens.size() && (tokens[i + 3].isWord("FOLLOWS") || tokens[i + 3].isWord("PRECEDES"));
    return shape;
}

/// A trigger's place among those that fire on the same event of the same table.
struct TriggerPlace
{
    TriggerShape shape;
    QString clause; ///< "FOLLOWS `a`", "PRECEDES `b`", or empty when it fires alone
};

std::optional<TriggerPlace> triggerPlace(MySQLClient &client, const QString &schema, const QString &name)
{
    const std::vector<TextRow> own =
        client.strings("SELECT EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION FROM information_schema.TRIGGERS "
                       "WHERE EVENT_OBJECT_SCHEMA = "
                       + SQL::literal(schema) + " AND " + SQL::isName("TRIGGER_SCHEMA", schema, client.foldsNameCase())
                       + " AND TRIGGER_NAME = " + SQL::literal(name));
    if (own.empty())
        return std::nullopt;
    TriggerPlace place{{field(own[0], 1).toUpper(), field(own[0], 2).toUpper(), field(own[0], 0)}};
    const std::vector<TextRow> siblings =
        client.strings("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = "
                       + SQL::literal(schema) + " AND EVENT_OBJECT_TABLE = " + SQL::literal(place.shape.table)
                       + " AND ACTION_TIMING = " + SQL::literal(place.shape.timing)
                       + " AND EVENT_MANIPULATION = " + SQL::literal(place.shape.event) + " ORDER BY ACTION_ORDER");
    const auto self = std::ranges::find_if(siblings, [&](const TextRow &row) { return field(row, 0) == name; });
    if (self == siblings.end())
        return place;
    if (self != siblings.begin())
        place.clause = "FOLLOWS " + SQL::ident(field(*(self - 1), 0));
    else if (self + 1 != siblings.end())
        place.clause = "PRECEDES " + SQL::ident(field(*(self + 1), 0));
    return place;
}

/// The trigger statement, told to fire where the old one did, if it fires on the same event and says nothing else.
QString inPlace(const QString &statement, const std::optional<TriggerPlace> &place)
{
    const auto shape = triggerShape(statement);
    if (!place || place->clause.isEmpty() || !shape || shape->hasOrder || shape->timing != place->shape.timing
        || shape->event != place->shape.event || shape->table.compare(place->shape.table, Qt::CaseInsensitive) != 0)
        return statement;
    return QString(statement).insert(shape->orderAt, ' ' + place->clause);
}

/// Puts the object's creation context in place for as long as it lives, and then the session's and the database's
/// again. What the settings leave out stays as the session has it.
class Context
{
public:
    Context(MySQLClient &client, const QString &schema, const ObjectSettings &settings)
        : m_client(client), m_schema(schema)
    {
        const std::vector<TextRow> rows =
            client.strings("SELECT @@SESSION.sql_mode, @@SESSION.time_zone, @@SESSION.character_set_client, "
                           "@@SESSION.collation_connection, @@collation_database");
        const TextRow current = rows.empty() ? TextRow() : rows.front();
        const std::pair<const char *, const std::optional<QString> *> variables[] = {
            {"sql_mode", &settings.sqlMode},
            {"time_zone", &settings.timeZone},
            {"character_set_client", &settings.characterSetClient},
            {"collation_connection", &settings.collationConnection},
        };
        try {
            for (size_t at = 0; at < std::size(variables); ++at) {
                const auto &[variable, wanted] = variables[at];
                if (*wanted && field(current, at) != **wanted)
                    set(QString(variable), field(current, at), **wanted);
            }
            // The database's collation is the default of the body's character variables, read when it is created.
            if (settings.databaseCollation && !schema.isEmpty()
                && field(current, 4).compare(*settings.databaseCollation, Qt::CaseInsensitive) != 0) {
                const OriginScope action(QueryOrigin::action);
                client.query(collate(*settings.databaseCollation));
                m_databaseCollation = field(current, 4);
            }
        } catch (...) {
            restore();
            throw;
        }
    }
    ~Context() { restore(); }
    Q_DISABLE_COPY_MOVE(Context)

private:
    void restore()
    {
        try {
            if (m_databaseCollation) {
                const OriginScope action(QueryOrigin::action);
                m_client.query(collate(*m_databaseCollation));
            }
            for (const auto &[variable, value] : m_saved | std::views::reverse)
                m_client.query("SET SESSION " + variable + " = " + SQL::literal(value));
        } catch (const std::exception &) {
            m_client.abort(); // a connection left in another mode must not serve anything else
        }
    }
    void set(const QString &variable, const QString &current, const QString &value)
    {
        m_saved.emplace_back(variable, current);
        m_client.query("SET SESSION " + variable + " = " + SQL::literal(value));
    }
    QString collate(const QString &collation) const
    {
        return "ALTER DATABASE " + SQL::ident(m_schema) + " COLLATE " + SQL::literal(collation);
    }

    MySQLClient &m_client;
    QString m_schema;
    std::vector<std::pair<QString, QString>> m_saved;
    std::optional<QString> m_databaseCollation;
};

/// Runs a statement that creates or replaces the object, under its context.
void create(MySQLClient &client, const QString &schema, const QString &statement, const ObjectSettings &settings)
{
    const Context context(client, schema, sendable(settings, statement));
    const OriginScope action(QueryOrigin::action);
    client.query(statement);
}

/// A privilege's name as GRANT takes it, from the way the grant tables list it.
QString grantable(const QString &privilege)
{
    return privilege.compare("Delete versioning rows", Qt::CaseInsensitive) == 0 ? QString("DELETE HISTORY")
                                                                                 : privilege.toUpper();
}

/// The statements that give an object's grants to it under its new name: a routine's, and a view's, which a drop
/// leaves behind on the old name, its grants on single columns too. Nothing when they can't be read.
std::optional<QStringList> objectGrants(MySQLClient &client, ObjectKind kind, const QString &schema,
                                        const QString &name, const QString &newName)
{
    const bool isView = kind == ObjectKind::view;
    std::vector<TextRow> rows, columnRows;
    try {
        // MariaDB keeps the names of routines as the UTF-8 bytes read as Latin-1, each encoded again.
        const auto stored = [&](const QString &value) {
            return isView ? " = " + SQL::literal(value)
                          : " IN (" + SQL::literal(value) + ", CONVERT(CAST(" + SQL::literal(value)
                                + " AS BINARY) USING latin1))";
        };
        rows = client.strings(isView ? "SELECT User, Host, Table_priv FROM mysql.tables_priv WHERE Db" + stored(schema)
                                           + " AND Table_name" + stored(name)
                                     : "SELECT User, Host, Proc_priv FROM mysql.procs_priv WHERE Db" + stored(schema)
                                           + " AND Routine_name" + stored(name)
                                           + " AND Routine_type = " + SQL::literal(upperKind(kind)));
        if (isView)
            columnRows = client.strings("SELECT User, Host, Column_name, Column_priv FROM mysql.columns_priv WHERE Db"
                                        + stored(schema) + " AND Table_name" + stored(name) + " ORDER BY Column_name");
    } catch (const ServerError &) {
        return std::nullopt;
    }
    QStringList grants;
    for (const TextRow &row : rows) {
        QStringList privileges;
        bool grantOption = false;
        for (const QString &privilege : field(row, 2).split(',', Qt::SkipEmptyParts)) {
            if (privilege.compare("Grant", Qt::CaseInsensitive) == 0)
                grantOption = true;
            else
                privileges << grantable(privilege);
        }
        // A privilege on some columns only, as "SELECT (`a`, `b`)".
        QList<std::pair<QString, QStringList>> columnPrivileges;
        for (const TextRow &column : columnRows) {
            if (field(column, 0) != field(row, 0) || field(column, 1) != field(row, 1))
                continue;
            for (const QString &privilege : field(column, 3).split(',', Qt::SkipEmptyParts)) {
                const QString wanted = grantable(privilege);
                auto entry = std::ranges::find(columnPrivileges, wanted, &std::pair<QString, QStringList>::first);
                if (entry == columnPrivileges.end())
                    entry = columnPrivileges.insert(columnPrivileges.end(), {wanted, {}});
                entry->second << field(column, 2);
            }
        }
        for (const auto &[privilege, columns] : columnPrivileges)
            privileges << privilege + " (" + SQL::identList(columns) + ')';
        if (privileges.isEmpty())
            continue;
        const QString grantee =
            SQL::literal(field(row, 0)) + (field(row, 1).isEmpty() ? QString() : '@' + SQL::literal(field(row, 1)));
        grants << "GRANT " + privileges.join(", ") + " ON " + (isView ? QString("TABLE") : upperKind(kind)) + ' '
                      + SQL::qualified(schema, newName) + " TO " + grantee + (grantOption ? " WITH GRANT OPTION" : "");
    }
    return grants;
}

QStringList runGrants(MySQLClient &client, const QStringList &grants)
{
    QStringList failures;
    for (const QString &grant : grants) {
        try {
            client.query(grant);
        } catch (const std::exception &error) {
            failures << "Couldn't give back a grant (" + grant + "): " + QString::fromUtf8(error.what());
        }
    }
    return failures;
}

/// Creates the routine or event under a scratch name and drops it again, so that the server judges the text and
/// the definer while the object itself is untouched.
void prove(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &statement,
           const ObjectSettings &settings)
{
    const QString scratch = scratchPrefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QString trial = renamed(statement, kind, scratch);
    if (kind == ObjectKind::event)
        trial = disabled(trial);
    create(client, schema, trial, settings);
    const OriginScope action(QueryOrigin::action);
    client.query(ObjectDDL::drop(kind, schema, scratch));
}

/// Whether the event statement leaves it disabled, so that creating it disabled changes nothing.
bool staysDisabled(const QString &statement)
{
    const Tokens tokens = SQLLexer::tokens(statement);
    const auto doWord = std::ranges::find_if(tokens, [](const SQLToken &token) { return token.isWord("DO"); });
    return std::any_of(tokens.begin(), doWord, [](const SQLToken &token) { return token.isWord("DISABLE"); });
}

bool isMissing(const ServerError &error)
{
    // No such routine, trigger, event or view.
    return error.number() == 1305 || error.number() == 1360 || error.number() == 1539 || error.number() == 1146;
}

[[noreturn]] void failAfterDrop(MySQLClient &client, const std::exception &failure, const ObjectSaveRequest &request,
                                const QString &original, const QStringList &grants)
{
    if (const auto *server = dynamic_cast<const ServerError *>(&failure); server && server->isConnectionLost())
        throw *server;
    QString outcome;
    try {
        create(client, request.schema, original, request.original->settings);
        outcome = (QStringList{"The previous definition was put back."} + runGrants(client, grants)).join('\n');
    } catch (const ServerError &error) {
        if (error.isConnectionLost())
            throw;
        outcome = "Putting the previous definition of " + request.name.value_or(QString())
                  + " back failed too: " + error.message();
    } catch (const std::exception &error) {
        outcome = "Putting the previous definition of " + request.name.value_or(QString())
                  + " back failed too: " + QString::fromUtf8(error.what());
    }
    throw Error(QString::fromUtf8(failure.what()) + '\n' + outcome);
}

QString label(ObjectKind kind, const QString &name)
{
    return rawValue(kind) + ' ' + name;
}

/// Gives a renamed object its new name: the new one is created and given the old one's grants before the old one
/// goes, so that a failure at any step leaves an object that works. Two triggers may fire on the same event, and a
/// new event waits disabled until the old one is gone.
QStringList rename(MySQLClient &client, const ObjectSaveRequest &request, const QString &statement, const QString &name,
                   const ObjectSettings &settings)
{
    const ObjectKind kind = request.kind;
    const QString &oldName = *request.name;
    const bool hasGrants = kind == ObjectKind::procedure || kind == ObjectKind::function || kind == ObjectKind::view;
    const std::optional<QStringList> grants =
        hasGrants ? objectGrants(client, kind, request.schema, oldName, name) : QStringList();
    const bool enableAfter = kind == ObjectKind::event && !staysDisabled(statement);
    try {
        create(client, request.schema, enableAfter ? disabled(statement) : statement, settings);
    } catch (const ServerError &failure) {
        if (failure.isConnectionLost())
            throw;
        throw Error(failure.message() + "\nThe " + label(kind, oldName) + " was left as it was.");
    }
    if (const QStringList failures = runGrants(client, grants.value_or(QStringList())); !failures.isEmpty()) {
        const OriginScope action(QueryOrigin::action);
        client.query(ObjectDDL::drop(kind, request.schema, name));
        throw Error((failures
                     + QStringList{"So " + name + " was dropped again, and the " + label(kind, oldName)
                                   + " was left as it was."})
                        .join('\n'));
    }
    try {
        const OriginScope action(QueryOrigin::action);
        client.query(ObjectDDL::drop(kind, request.schema, oldName));
    } catch (const ServerError &failure) {
        if (failure.isConnectionLost())
            throw;
        throw Error(failure.message() + "\nThe " + label(kind, name) + " was created"
                    + (enableAfter ? ", disabled," : "") + " beside the " + label(kind, oldName)
                    + ", which couldn't be dropped.");
    }
    if (enableAfter) {
        const Context context(client, request.schema, sendable(settings, statement));
        const OriginScope action(QueryOrigin::action);
        client.query("ALTER EVENT " + SQL::qualified(request.schema, name) + " ENABLE");
    }
    if (!grants)
        return {"The grants on " + oldName
                + " couldn't be read, so any that other accounts held on it weren't given to " + name + '.'};
    return {};
}

QStringList saveView(MySQLClient &client, const ObjectSaveRequest &request, const QString &statement,
                     const QString &name, const ObjectSettings &settings)
{
    // Only the view being edited is replaced: a new name that another view has is refused by the server.
    const bool keepsName = request.name && sameName(client, ObjectKind::view, *request.name, name);
    if (!request.name || keepsName) {
        create(client, request.schema, keepsName ? ObjectDDL::replacing(statement) : statement, settings);
        return {};
    }
    return rename(client, request, statement, name, settings);
}

/// What the server holds after the connection was lost during a save, as read on a second connection.
QString whatTheServerHolds(MySQLClient &client, const ObjectSaveRequest &request, const QString &name)
{
    try {
        const std::unique_ptr<MySQLClient> second = client.connectReadOnly();
        const auto now = read(*second, request.kind, request.schema, name);
        const QString what = "The " + label(request.kind, name);
        if (!request.name)
            return now ? what + " was created." : what + " wasn't created.";
        if (!sameName(client, request.kind, *request.name, name)) {
            const auto old = read(*second, request.kind, request.schema, *request.name);
            const QString before = "the " + label(request.kind, *request.name);
            if (now && old)
                return what + " was created, and " + before + " is still there too.";
            if (now)
                return what + " was created in place of " + before + '.';
            return old ? what + " wasn't created, and " + before + " is still as it was."
                       : "Neither " + before + " nor " + name
                             + " is on the server now. The previous definition is "
                               "still in the editor.";
        }
        if (!now)
            return what + " is missing on the server now. Its previous definition is still in the editor.";
        return now->sql == request.original->sql ? "The server still holds the previous definition of " + name + '.'
                                                 : "The server holds the new definition of " + name + '.';
    } catch (const std::exception &error) {
        return "Couldn't connect again to find out what the server holds: " + QString::fromUtf8(error.what());
    }
}

} // namespace

std::optional<ObjectDefinition> read(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &name)
{
    std::vector<TextRow> rows;
    try {
        rows = client.strings(ObjectDDL::showCreate(kind, schema, name));
    } catch (const ServerError &error) {
        if (isMissing(error))
            return std::nullopt;
        throw;
    }
    if (rows.empty())
        return std::nullopt;
    return definitionIn(kind, rows.front());
}

ObjectDefinition definitionIn(ObjectKind kind, const TextRow &row)
{
    /// Where SHOW CREATE puts each part; -1 where the kind has none.
    struct Columns
    {
        int sqlMode, timeZone, characterSetClient;
    };
    using enum ObjectKind;
    const Columns columns = kind == view ? Columns{-1, -1, 2} : kind == event ? Columns{1, 2, 4} : Columns{1, -1, 3};
    const auto at = [&](int column) -> std::optional<QString> {
        if (column < 0 || size_t(column) >= row.size())
            return std::nullopt;
        return row[size_t(column)];
    };
    return {field(row, size_t(enumCase(kind).showCreateColumn)),
            {.sqlMode = at(columns.sqlMode),
             .timeZone = at(columns.timeZone),
             .characterSetClient = at(columns.characterSetClient),
             .collationConnection = at(columns.characterSetClient + 1),
             .databaseCollation = kind == view ? std::nullopt : at(columns.characterSetClient + 2)}};
}

ObjectSettings sendable(ObjectSettings settings, const QString &statement)
{
    const QString client = settings.characterSetClient.value_or(QString()).toLower();
    // utf8mb3, once called utf8, has no characters beyond the Basic Multilingual Plane: the server turns them into ?.
    const bool carries = client == "utf8mb4"
                         || ((client == "utf8mb3" || client == "utf8")
                             && std::ranges::none_of(statement, [](QChar unit) { return unit.isSurrogate(); }))
                         || std::ranges::all_of(statement, [](QChar unit) { return unit.unicode() < 128; });
    if (settings.characterSetClient && !carries)
        settings.characterSetClient.reset();
    return settings;
}

bool isScratchName(const QString &name)
{
    static const QRegularExpression form("\\A" + scratchPrefix + "[0-9a-f]{16}\\z");
    return form.match(name).hasMatch();
}

QStringList removeLeftovers(MySQLClient &client, const QString &schema)
{
    const auto isSchema = [&](const QString &column) { return SQL::isName(column, schema, client.foldsNameCase()); };
    const QString like = SQL::literal(scratchPrefix.left(5) + '%');
    QStringList notes;
    for (const TextRow &row :
         client.strings("SELECT LOWER(ROUTINE_TYPE), ROUTINE_NAME FROM information_schema.ROUTINES WHERE "
                        + isSchema("ROUTINE_SCHEMA") + " AND ROUTINE_NAME LIKE " + like
                        + " UNION ALL SELECT 'event', EVENT_NAME FROM information_schema.EVENTS WHERE "
                        + isSchema("EVENT_SCHEMA") + " AND EVENT_NAME LIKE " + like)) {
        const auto kind = fromRawValue<ObjectKind>(field(row, 0));
        const QString name = field(row, 1);
        if (!kind || !isScratchName(name))
            continue;
        const OriginScope action(QueryOrigin::action);
        client.query(ObjectDDL::drop(*kind, schema, name));
        notes << "Removed the " + label(*kind, name) + ", which a save that was cut off had left behind.";
    }
    return notes;
}

QString statementToSave(const ObjectSaveRequest &request)
{
    const QString kind = upperKind(request.kind);
    const std::vector<SQL::Statement> pieces = ObjectDDL::statements(request.text);
    const auto creates = std::ranges::count_if(
        pieces, [&](const SQL::Statement &piece) { return ObjectDDL::kind(piece.text) == request.kind; });
    if (creates == 0)
        throw Error("The text holds no CREATE " + kind + " statement, so there is nothing to save.");
    if (creates > 1)
        throw Error("The text holds " + QString::number(creates) + " CREATE " + kind
                    + " statements. Keep the one to save.");

    const auto first = std::ranges::find_if(
        pieces, [](const SQL::Statement &piece) { return SQL::leadingKeyword(piece.text) == "CREATE"; });
    if (ObjectDDL::kind(first->text) != request.kind)
        throw Error("Only the CREATE " + kind + " statement can be saved here. Take out what stands before it.");
    if (first + 1 != pieces.end()) {
        const QString &text = (first + 1)->text;
        const Tokens code = SQLLexer::tokens(text);
        const QString next = text.mid(code.empty() ? 0 : code.front().location).simplified();
        throw Error("Only the CREATE " + kind + " statement can be saved here, and another statement follows it: "
                    + shortened(next, 60) + ". Take that out.");
    }
    const QString statement = first->text;
    const Tokens tokens = SQLLexer::tokens(statement);
    const auto place = namePlace(tokens, request.kind);
    if (place && place->qualifier && !request.schema.isEmpty() && *place->qualifier != request.schema) {
        throw Error("The statement creates the " + rawValue(request.kind) + " in " + *place->qualifier
                    + ", but this tab edits one in " + request.schema + ".");
    }
    if (request.name && (!request.original || request.original->sql.trimmed().isEmpty())) {
        throw Error("The current definition of " + *request.name
                    + " couldn't be read, so it couldn't be put back if saving failed. Reload it before saving.");
    }
    return statement;
}

namespace {

/// Each setting of the request, else the original's.
ObjectSettings settingsOf(const ObjectSaveRequest &request)
{
    ObjectSettings settings = request.settings;
    if (!request.original)
        return settings;
    const ObjectSettings &own = request.original->settings;
    for (const auto part : {&ObjectSettings::sqlMode, &ObjectSettings::timeZone, &ObjectSettings::characterSetClient,
                            &ObjectSettings::collationConnection, &ObjectSettings::databaseCollation}) {
        if (!(settings.*part))
            settings.*part = own.*part;
    }
    return settings;
}

/// The save of a routine, trigger or event whose text was checked, and of which the server holds what was read.
QStringList saveProgram(MySQLClient &client, const ObjectSaveRequest &request, const QString &statement,
                        const QString &name, const ObjectSettings &settings)
{
    const bool isRoutine = request.kind == ObjectKind::procedure || request.kind == ObjectKind::function;
    const std::optional<TriggerPlace> place = request.kind == ObjectKind::trigger && request.name
                                                  ? triggerPlace(client, request.schema, *request.name)
                                                  : std::nullopt;
    const QString toCreate = inPlace(statement, place);
    // A scratch trigger would fire for other sessions' writes meanwhile, so a trigger is not tried out.
    if (request.kind != ObjectKind::trigger)
        prove(client, request.kind, request.schema, toCreate, settings);
    if (!request.name) {
        create(client, request.schema, toCreate, settings);
        return {};
    }
    if (!sameName(client, request.kind, *request.name, name))
        return rename(client, request, toCreate, name, settings);

    const QString original = inPlace(request.original->sql, place);
    if (client.flavor().isMariaDB) {
        // Replacing in place keeps the grants that other accounts hold on the object.
        try {
            create(client, request.schema, ObjectDDL::replacing(toCreate), settings);
        } catch (const ServerError &failure) {
            if (failure.isConnectionLost() || read(client, request.kind, request.schema, name))
                throw;
            failAfterDrop(client, failure, request, original, {});
        }
        return {};
    }

    // Without CREATE OR REPLACE the object is gone between these two statements.
    const std::optional<QStringList> grants =
        isRoutine ? objectGrants(client, request.kind, request.schema, name, name) : QStringList();
    {
        const OriginScope action(QueryOrigin::action);
        client.query(ObjectDDL::drop(request.kind, request.schema, name));
    }
    try {
        create(client, request.schema, toCreate, settings);
    } catch (const std::exception &failure) {
        failAfterDrop(client, failure, request, original, grants.value_or(QStringList()));
    }
    const OriginScope action(QueryOrigin::action);
    QStringList warnings = runGrants(client, grants.value_or(QStringList()));
    if (!grants) {
        warnings << "The grants on " + name
                        + " couldn't be read, so any that other accounts held on it weren't given back.";
    }
    return warnings;
}

} // namespace

ObjectSaveResult save(MySQLClient &client, const ObjectSaveRequest &request)
{
    const QString statement = statementToSave(request);
    if (client.inTransaction()) {
        throw TovraError::preflight("A transaction is open on this connection, and saving the " + rawValue(request.kind)
                                    + " would commit it. Run COMMIT or ROLLBACK first.");
    }
    ObjectSaveResult result{ObjectDDL::name(statement).value_or(request.name.value_or(QString()))};
    try {
        client.use(request.schema);
        result.warnings = removeLeftovers(client, request.schema);
        if (request.name) {
            // What the user edited must still be what the server holds, or the fall-back would undo another's change.
            const auto current = read(client, request.kind, request.schema, *request.name);
            if (!current)
                throw Error("There is no " + label(request.kind, *request.name) + " in " + request.schema
                            + " any more, so nothing was changed.");
            if (current->sql != request.original->sql)
                throw Error(*request.name
                            + " was changed on the server after it was read, so nothing was changed. Reload "
                              "it, and make your edit again.");
        }
        const ObjectSettings settings = settingsOf(request);
        if (settings.characterSetClient != sendable(settings, statement).characterSetClient) {
            result.warnings << "It was created under character_set_client "
                                   + client
                                         .scalar("SELECT "
                                                 "@@character_set_client")
                                         .value_or(QString())
                                   + " in place of " + *settings.characterSetClient
                                   + ", which can't carry every character of its text.";
        }
        if (request.kind == ObjectKind::view)
            result.warnings << saveView(client, request, statement, result.name, settings);
        else
            result.warnings << saveProgram(client, request, statement, result.name, settings);
    } catch (const ServerError &failure) {
        if (!failure.isConnectionLost())
            throw;
        throw Error(failure.message() + '\n' + whatTheServerHolds(client, request, result.name));
    }
    return result;
}

} // namespace tovra::ObjectSave
