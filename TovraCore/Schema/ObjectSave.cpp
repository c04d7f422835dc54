#include "TovraCore/Schema/ObjectSave.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QUuid>

namespace tovra::ObjectSave {

namespace {

using Tokens = std::vector<SQLToken>;

QString upperKind(ObjectKind kind)
{
    return rawValue(kind).toUpper();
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
        place.qualifier = tokens[i].identifier();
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
    shape.table = tokens[i].identifier();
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
                       + SQL::literal(schema) + " AND TRIGGER_SCHEMA = " + SQL::literal(schema)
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

/// Sets the object's sql_mode and time zone for as long as it lives, and then puts back the session's.
class SessionModes
{
public:
    SessionModes(MySQLClient &client, const std::optional<QString> &sqlMode, const std::optional<QString> &timeZone)
        : m_client(client)
    {
        apply("sql_mode", sqlMode);
        apply("time_zone", timeZone);
    }
    ~SessionModes()
    {
        for (const auto &[variable, value] : m_saved) {
            try {
                m_client.query("SET SESSION " + variable + " = " + SQL::literal(value));
            } catch (const std::exception &) {
                m_client.abort(); // a connection left in another mode must not serve anything else
            }
        }
    }
    Q_DISABLE_COPY_MOVE(SessionModes)

private:
    void apply(const QString &variable, const std::optional<QString> &value)
    {
        if (!value)
            return;
        const QString current = m_client.scalar("SELECT @@SESSION." + variable).value_or(QString());
        if (current == *value)
            return;
        m_saved.emplace_back(variable, current);
        m_client.query("SET SESSION " + variable + " = " + SQL::literal(*value));
    }

    MySQLClient &m_client;
    std::vector<std::pair<QString, QString>> m_saved;
};

/// The statements that give a routine's grants back under its new name. Nothing when they can't be read.
std::optional<QStringList> routineGrants(MySQLClient &client, ObjectKind kind, const QString &schema,
                                         const QString &name, const QString &newName)
{
    std::vector<TextRow> rows;
    try {
        rows = client.strings("SELECT User, Host, Proc_priv FROM mysql.procs_priv WHERE Db = " + SQL::literal(schema)
                              + " AND Routine_name = " + SQL::literal(name)
                              + " AND Routine_type = " + SQL::literal(upperKind(kind)));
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
                privileges << privilege.toUpper();
        }
        if (privileges.isEmpty())
            continue;
        const QString grantee =
            SQL::literal(field(row, 0)) + (field(row, 1).isEmpty() ? QString() : '@' + SQL::literal(field(row, 1)));
        grants << "GRANT " + privileges.join(", ") + " ON " + upperKind(kind) + ' ' + SQL::qualified(schema, newName)
                      + " TO " + grantee + (grantOption ? " WITH GRANT OPTION" : "");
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
void prove(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &statement)
{
    const QString scratch = "tovra_check_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QString trial = renamed(statement, kind, scratch);
    if (kind == ObjectKind::event)
        trial = disabled(trial);
    client.query(trial);
    client.query(ObjectDDL::drop(kind, schema, scratch));
}

bool isMissing(const ServerError &error)
{
    // No such routine, trigger, event or view.
    return error.number() == 1305 || error.number() == 1360 || error.number() == 1539 || error.number() == 1146;
}

[[noreturn]] void failAfterDrop(MySQLClient &client, const std::exception &failure, const ObjectSaveRequest &request,
                                const QString &original, const QStringList &grants)
{
    QString outcome;
    try {
        const SessionModes modes(client, request.original->sqlMode, request.original->timeZone);
        client.query(original);
        outcome = (QStringList{"The previous definition was put back."} + runGrants(client, grants)).join('\n');
    } catch (const std::exception &error) {
        outcome = "Putting the previous definition of " + request.name.value_or(QString())
                  + " back failed too: " + QString::fromUtf8(error.what());
    }
    throw Error(QString::fromUtf8(failure.what()) + '\n' + outcome);
}

void saveView(MySQLClient &client, const ObjectSaveRequest &request, const QString &statement, const QString &name)
{
    const OriginScope action(QueryOrigin::action);
    // Only the view being edited is replaced: a new name that another view has is refused by the server.
    const bool keepsName = request.name && *request.name == name;
    client.query(keepsName ? ObjectDDL::replacing(statement) : statement);
    if (request.name && !keepsName)
        client.query(ObjectDDL::drop(ObjectKind::view, request.schema, *request.name));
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
    const TextRow &row = rows.front();
    ObjectDefinition definition{field(row, size_t(enumCase(kind).showCreateColumn))};
    if (kind != ObjectKind::view)
        definition.sqlMode = field(row, 1);
    if (kind == ObjectKind::event)
        definition.timeZone = field(row, 2);
    return definition;
}

QString statementToSave(const ObjectSaveRequest &request)
{
    const QString kind = upperKind(request.kind);
    const auto creates = std::ranges::count_if(SQL::split(request.text), [&](const SQL::Statement &piece) {
        return ObjectDDL::kind(piece.text) == request.kind;
    });
    if (creates == 0)
        throw Error("The text holds no CREATE " + kind + " statement, so there is nothing to save.");
    if (creates > 1)
        throw Error("The text holds " + QString::number(creates) + " CREATE " + kind
                    + " statements. Keep the one to save.");

    const QString statement = ObjectDDL::normalize(request.text);
    if (ObjectDDL::kind(statement) != request.kind)
        throw Error("Only the CREATE " + kind + " statement can be saved here. Take out what stands before it.");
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

ObjectSaveResult save(MySQLClient &client, const ObjectSaveRequest &request)
{
    const QString statement = statementToSave(request);
    if (client.inTransaction()) {
        throw TovraError::preflight("A transaction is open on this connection, and saving the " + rawValue(request.kind)
                                    + " would commit it. Run COMMIT or ROLLBACK first.");
    }
    ObjectSaveResult result{ObjectDDL::name(statement).value_or(request.name.value_or(QString()))};
    client.use(request.schema);
    if (request.name) {
        // What the user edited must still be what the server holds, or the fall-back would undo another's change.
        const auto current = read(client, request.kind, request.schema, *request.name);
        if (!current)
            throw Error("There is no " + rawValue(request.kind) + ' ' + *request.name + " in " + request.schema
                        + " any more, so nothing was changed.");
        if (current->sql != request.original->sql)
            throw Error(*request.name
                        + " was changed on the server after it was read, so nothing was changed. Reload "
                          "it, and make your edit again.");
    }
    const auto setting = [&](const std::optional<QString> &wanted, std::optional<QString> ObjectDefinition::*own) {
        return wanted ? wanted : request.original ? (*request.original).*own : std::nullopt;
    };
    const SessionModes modes(client, setting(request.settings.sqlMode, &ObjectDefinition::sqlMode),
                             setting(request.settings.timeZone, &ObjectDefinition::timeZone));

    if (request.kind == ObjectKind::view) {
        saveView(client, request, statement, result.name);
        return result;
    }

    const bool isRoutine = request.kind == ObjectKind::procedure || request.kind == ObjectKind::function;
    const std::optional<TriggerPlace> place = request.kind == ObjectKind::trigger && request.name
                                                  ? triggerPlace(client, request.schema, *request.name)
                                                  : std::nullopt;
    const QString toCreate = inPlace(statement, place);
    if (request.kind != ObjectKind::trigger) {
        // A scratch trigger would fire for other sessions' writes meanwhile, so a trigger is not tried out.
        const OriginScope action(QueryOrigin::action);
        prove(client, request.kind, request.schema, toCreate);
    }
    if (!request.name) {
        const OriginScope action(QueryOrigin::action);
        client.query(toCreate);
        return result;
    }

    const QString original = inPlace(request.original->sql, place);
    const bool keepsName = *request.name == result.name;
    if (keepsName && client.flavor().isMariaDB) {
        // Replacing in place keeps the grants that other accounts hold on the object.
        try {
            const OriginScope action(QueryOrigin::action);
            client.query(ObjectDDL::replacing(toCreate));
        } catch (const ServerError &failure) {
            if (failure.isConnectionLost() || read(client, request.kind, request.schema, *request.name))
                throw;
            failAfterDrop(client, failure, request, original, {});
        }
        return result;
    }

    const std::optional<QStringList> grants =
        isRoutine ? routineGrants(client, request.kind, request.schema, *request.name, result.name) : QStringList();
    const QStringList oldGrants =
        (isRoutine && !keepsName ? routineGrants(client, request.kind, request.schema, *request.name, *request.name)
                                 : grants)
            .value_or(QStringList());
    {
        const OriginScope action(QueryOrigin::action);
        client.query(ObjectDDL::drop(request.kind, request.schema, *request.name));
    }
    try {
        const OriginScope action(QueryOrigin::action);
        client.query(toCreate);
    } catch (const std::exception &failure) {
        failAfterDrop(client, failure, request, original, oldGrants);
    }
    const OriginScope action(QueryOrigin::action);
    result.warnings = runGrants(client, grants.value_or(QStringList()));
    if (!grants) {
        result.warnings << "The grants on " + *request.name
                               + " couldn't be read, so any that other accounts held on it weren't given back.";
    }
    return result;
}

} // namespace tovra::ObjectSave
