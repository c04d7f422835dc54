#include "Tovra/Compare/EndpointSide.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

EndpointSide::EndpointSide(AppModel &app, DatabaseLists &lists, const UIText &title, const UIText &hint,
                           const QString &name, std::function<Endpoint()> read,
                           std::function<void(const Endpoint &)> write, std::function<void(const QString &)> failed)
    : QObject(nullptr), m_app(app), m_lists(lists), m_read(std::move(read)), m_write(std::move(write)),
      m_failed(std::move(failed)), m_database(named(new Picker, name + "Database")),
      m_card(named(new EndpointCard(title, hint, m_database), name))
{
    setParent(m_card);
    connect(m_card, &EndpointCard::connectionPicked, this, [this](const QUuid &id) {
        const std::optional<ConnectionProfile> picked = profile(id);
        if (!picked)
            return;
        m_write({picked, {}});
        m_lists.load(*picked, m_failed);
    });
    m_database->onPick([this](int index) {
        const Endpoint end = m_read();
        const QStringList names = m_lists.of(end.id());
        const QString database = index > 0 && index <= names.size() ? names[index - 1] : QString();
        if (database != end.database)
            m_write({end.profile, database});
    });
    connect(&m_lists, &DatabaseLists::changed, this, &EndpointSide::refresh);
    connect(&m_app, &AppModel::connectionsChanged, this, &EndpointSide::refresh);
    refresh();
}

std::optional<ConnectionProfile> EndpointSide::profile(const QUuid &id) const
{
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.id == id)
            return profile;
    }
    return std::nullopt;
}

void EndpointSide::refresh()
{
    std::vector<ConnectionProfile> enabled;
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.enabled)
            enabled.push_back(profile);
    }
    const Endpoint end = m_read();
    m_card->setConnections(enabled);
    m_card->setConnectionID(end.id());
    const QStringList names = m_lists.of(end.id());
    const QSignalBlocker quiet(m_database);
    m_database->setItems(QStringList{nativeText("Choose…")} + names);
    m_database->setCurrentIndex(end.database.isEmpty() ? 0 : int(names.indexOf(end.database)) + 1);
}

void EndpointSide::setDefaults(ConnectionSession &session, DatabaseLists &lists, Endpoint source, Endpoint target,
                               const std::function<void(const Endpoint &, const Endpoint &)> &write,
                            const std::function<void(const QString &)> &failed)
{
    if (!source.profile)
        source = {session.profile(), session.schema()};
    if (!target.profile)
        target.profile = session.profile();
    lists.set(session.profile().id, session.catalog().userSchemas());
    write(source, target);
    for (const Endpoint *end : {&source, &target}) {
        if (end->profile && !lists.has(end->profile->id))
            lists.load(*end->profile, failed);
    }
}

} // namespace tovra
