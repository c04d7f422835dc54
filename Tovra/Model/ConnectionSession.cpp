#include "Tovra/Model/ConnectionSession.h"

#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/UsersState.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Server/SSHTunnel.h"

namespace tovra {

namespace {

SettingKey<QString> schemaKey(const ConnectionProfile &profile)
{
    return {"schema." + uuidText(profile.id)};
}

/// The database chosen last on the connection, else its default one.
QString rememberedSchema(const ConnectionProfile &profile)
{
    const QJsonValue stored = Settings::shared().value(schemaKey(profile).name);
    return stored.isString() ? stored.toString() : profile.defaultSchema;
}

auto endpointOf(const ConnectionProfile &profile)
{
    return std::tuple(profile.host, profile.port, profile.user,
                      profile.ssh.isUsable() ? profile.ssh.summary() : QString());
}

std::vector<DBObject> readableObjects(MySQLClient &client, const QString &database)
{
    std::vector<DBObject> objects;
    if (!database.isEmpty())
        unlessRefused([&] { objects = DBObject::list(client, database); });
    return objects;
}

/// Calls `done` with the outcome's error, unless there is no `done` or its owner has gone.
template <class T>
void complete(const QPointer<const QObject> &owner, const ConnectionSession::Completion &done,
              const Outcome<T> &outcome)
{
    if (owner && done)
        done(outcome ? std::nullopt : std::optional(outcome.error()));
}

} // namespace

struct ConnectionSession::Contents
{
    static Contents load(MySQLClient &client, const QString &database)
    {
        return {SchemaCatalog::load(client, database), readableObjects(client, database),
                client.foldsNameCase() ? Qt::CaseInsensitive : Qt::CaseSensitive};
    }

    SchemaCatalog catalog;
    std::vector<DBObject> objects;
    Qt::CaseSensitivity nameCase;
};

struct ConnectionSession::Opening
{
    static Opening load(MySQLClient &client, const QString &wanted)
    {
        unlessRefused([&] { client.use(wanted); });
        Opening opening{Contents::load(client, client.currentDatabase())};
        if (const QString first = opening.contents.catalog.userSchemas().value(0);
            client.currentDatabase().isEmpty() && !first.isEmpty() && unlessRefused([&] { client.use(first); }))
            opening.contents = Contents::load(client, first);
        unlessRefused([&] { opening.version = client.scalar("SELECT @@version").value_or(QString()); });
        opening.isEncrypted = client.isEncrypted();
        return opening;
    }

    Contents contents;
    QString version;
    bool isEncrypted = false;
};

ConnectionSession::ConnectionSession(ConnectionProfile profile, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_schema(rememberedSchema(m_profile)),
      m_pinnedTextWrites(pinnedTextWriter(m_profile.id)), m_users(new UsersState(*this))
{
    replaceConnection();
    restorePinnedTabs();
}

ConnectionSession::~ConnectionSession()
{
    replaceConnection();
}

TaskContext ConnectionSession::admit(const QObject *owner, const Job &job)
{
    std::erase_if(m_pendingJobs, [](const PendingJob &pending) { return pending.context.isOver(); });
    for (const PendingJob &pending : m_pendingJobs) {
        if (pending.givesWay && !job.givesWay)
            pending.context.requestStop();
    }
    return m_pendingJobs.emplace_back(TaskContext(owner), job.givesWay).context;
}

// The old worker may be stuck on a server that doesn't answer, so it is left to wind down by itself.
void ConnectionSession::replaceConnection()
{
    m_connecting = {};
    for (const PendingJob &pending : std::exchange(m_pendingJobs, {}) | std::views::reverse)
        pending.context.requestStop();
    const bool lostTransaction = m_connection && m_connection->retire();
    m_queue = {};

    const TaskContext news(this);
    m_connectionNews = Task(news);
    m_connection = std::make_shared<SessionConnection>(m_profile, lostTransaction, [this, news] {
        news.post([this] {
            if (m_state == State::disconnected || m_state == State::failed)
                connectToServer();
        });
    });
}

void ConnectionSession::connectToServer()
{
    if (m_state == State::connecting)
        return;
    m_connecting = run(
        this, {}, [wanted = m_schema](MySQLClient &client) { return Opening::load(client, wanted); },
        [this, wanted = m_schema](Outcome<Opening> opening) { finishConnecting(wanted, std::move(opening)); });
    setState(State::connecting);
}

void ConnectionSession::finishConnecting(const QString &askedSchema, Outcome<Opening> opening)
{
    if (!opening)
        return setState(State::failed, opening.error());

    m_serverVersion = opening->version;
    m_isEncrypted = opening->isEncrypted;
    if (const QString opened = opening->contents.catalog.currentSchema;
        m_schema == askedSchema && opened != askedSchema) {
        rememberSchema(opened);
        setSchema(opened);
    }
    adoptCatalog(std::move(opening->contents));
    setState(State::connected);
    if (m_tabs.empty())
        newQuery();
}

void ConnectionSession::disconnectFromServer()
{
    replaceConnection();
    setState(State::disconnected);
}

void ConnectionSession::reconnectWith(const ConnectionProfile &profile)
{
    const bool movedAway = endpointOf(profile) != endpointOf(m_profile);
    m_profile = profile;
    disconnectFromServer();
    if (movedAway) {
        m_catalog = {};
        m_objects.clear();
        m_tablesErrors.clear();
        m_serverVersion.clear();
        m_fkTrails.clear();
        emit trailChanged();
        emit catalogChanged();
        emit endpointChanged();
    }
    emit profileChanged();
    m_queue
        .run(
            this, [id = profile.id] { SSHTunnelPool::shared().close(id); }, [](auto) {})
        .detach();
    connectToServer();
}

void ConnectionSession::setProject(const std::optional<QUuid> &project)
{
    if (assign(m_profile.projectID, project))
        emit profileChanged();
}

void ConnectionSession::setState(State state, const QString &failure)
{
    if (assign(m_state, state) | assign(m_failure, failure))
        emit stateChanged();
}

void ConnectionSession::execute(const QObject *owner, const QStringList &statements, bool refresh, Completion done,
                                std::stop_token stop)
{
    const auto work = [=](MySQLClient &client, const TaskContext &task) {
        const std::stop_callback forward(stop, [&] { task.requestStop(); });
        if (refresh && client.inTransaction()) {
            throw TovraError::preflight("A transaction is open on this connection, and changing the schema would "
                                        "commit it. Run COMMIT or ROLLBACK first.");
        }
        for (const QString &statement : statements)
            client.query(statement);
    };
    run(this, {m_schema, QueryOrigin::action}, work, [this, owner = QPointer(owner), refresh, done](Outcome<> outcome) {
        if (refresh && m_state == State::connected)
            refreshCatalog(this, [=](auto) { complete(owner, done, outcome); });
        else
            complete(owner, done, outcome);
    }).detach();
}

void ConnectionSession::use(const QString &database, QueryTab queryTab)
{
    const QString previous = m_schema;
    if (QueryDocument *document = selectedQueryDoc(); document && queryTab == QueryTab::follows)
        document->setSchema(database);
    rememberSchema(database);
    setSchema(database);
    emit catalogChanged();

    const auto loadWhatIsMissing = [database, isKnown = m_objects.contains(database)](MySQLClient &client) {
        return isKnown ? std::nullopt : std::optional(readableObjects(client, database));
    };
    run(this, {database}, loadWhatIsMissing, [=, this](Outcome<std::optional<std::vector<DBObject>>> objects) {
        if (objects.wasStopped())
            return;
        if (!objects) {
            if (m_schema == database)
                setSchema(previous);
            emit AppEvents::shared().toast("Couldn't open " + database + ": " + objects.error());
        } else if (*objects) {
            m_objects.insert(database, std::move(**objects));
        } else {
            return;
        }
        emit catalogChanged();
    }).detach();
    ensureTables(database);
}

void ConnectionSession::setSchema(const QString &schema)
{
    m_catalog.currentSchema = schema;
    if (assign(m_schema, schema))
        emit schemaChanged();
}

void ConnectionSession::rememberSchema(const QString &schema) const
{
    Settings::shared().setSoon(schemaKey(m_profile), schema);
}

void ConnectionSession::refreshCatalog(const QObject *owner, Completion done)
{
    run(
        this, {}, [database = m_schema](MySQLClient &client) { return Contents::load(client, database); },
        [this, database = m_schema, owner = QPointer(owner), done](Outcome<Contents> contents) {
            if (contents) {
                adoptCatalog(std::move(*contents));
            } else if (!contents.wasStopped()) {
                m_tablesErrors.insert(database, contents.error());
                emit catalogChanged();
            }
            complete(owner, done, contents);
        })
        .detach();
}

void ConnectionSession::adoptCatalog(Contents contents)
{
    m_catalog = std::move(contents.catalog);
    m_objects = {{m_catalog.currentSchema, std::move(contents.objects)}};
    m_tablesErrors.clear();
    const bool switchedMeanwhile = std::exchange(m_catalog.currentSchema, m_schema) != m_schema;
    forgetDroppedDatabases(contents.nameCase);
    if (switchedMeanwhile && !m_schema.isEmpty())
        use(m_schema, QueryTab::stays);
    emit catalogChanged();
}

void ConnectionSession::forgetDroppedDatabases(Qt::CaseSensitivity nameCase)
{
    const auto isGone = [&](const QString &name) {
        return !name.isEmpty() && !m_catalog.schemas.contains(name, nameCase);
    };
    for (QueryDocument *document : std::as_const(m_queryDocs)) {
        if (isGone(document->schema()))
            document->setSchema({});
    }
    if (isGone(m_schema)) {
        rememberSchema({});
        setSchema({});
    }
}

void ConnectionSession::loadTables(const QString &database, const QObject *owner, Completion done)
{
    const auto load = [database](MySQLClient &client) {
        SchemaCatalog catalog;
        catalog.loadTables(client, database);
        return catalog;
    };
    ++m_tableLoads[database];
    run(this, {}, load, [this, database, owner = QPointer(owner), done](Outcome<SchemaCatalog> tables) {
        if (--m_tableLoads[database] <= 0)
            m_tableLoads.remove(database);
        if (tables) {
            m_catalog.mergeTables(*tables);
            m_tablesErrors.remove(database);
        } else if (!tables.wasStopped()) {
            m_tablesErrors.insert(database, tables.error());
        }
        emit catalogChanged();
        complete(owner, done, tables);
    }).detach();
}

void ConnectionSession::ensureTables(const QString &database)
{
    if (!database.isEmpty() && !m_catalog.isLoaded(database) && !m_tableLoads.contains(database))
        loadTables(database);
}

void ConnectionSession::forgetTables()
{
    for (const QString &database : m_catalog.loadedSchemas())
        m_catalog.removeTables(database);
    emit catalogChanged();
}

} // namespace tovra
