#include "Tovra/Model/Endpoint.h"

#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

QString Endpoint::description() const
{
    return (profile ? profile->displayName() : QString()) + " · " + database;
}

bool isSameEnd(const Endpoint &a, const Endpoint &b)
{
    return a.id() == b.id() && a.database == b.database;
}

void DatabaseLists::set(const QUuid &id, const QStringList &names)
{
    if (m_lists.contains(id) && m_lists[id] == names)
        return;
    m_lists[id] = names;
    emit changed();
}

void DatabaseLists::load(const ConnectionProfile &profile, std::function<void(const QString &)> failed)
{
    if (m_lists.contains(profile.id) || m_loads.contains(profile.id))
        return;
    auto task = std::make_shared<Task>();
    m_loads.insert(profile.id, task);
    *task = runInBackground(
        this, [profile] { return read(*MySQLClient::connect(profile)); },
        [this, profile, failed = std::move(failed)](Outcome<QStringList> names) {
            m_loads.remove(profile.id);
            if (!names)
                return failed(profile.displayName() + ": " + names.error());
            set(profile.id, *names);
        });
}

QStringList DatabaseLists::read(MySQLClient &client)
{
    QStringList names;
    for (const TextRow &row :
         client.strings("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME")) {
        if (!row.empty() && row[0] && !SchemaCatalog::systemSchemas().contains(*row[0]))
            names << *row[0];
    }
    return names;
}

} // namespace tovra
