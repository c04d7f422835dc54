#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <QHash>
#include <QStringList>

namespace tovra {

class MySQLClient;

/// One end of a compare or a transfer: a connection, as its profile was when it was picked, and a database.
struct Endpoint
{
    std::optional<ConnectionProfile> profile;
    QString database; ///< empty for none

    std::optional<QUuid> id() const { return profile ? std::optional(profile->id) : std::nullopt; }
    bool isComplete() const { return profile && !database.isEmpty(); }
    bool isProduction() const { return profile && profile->environment == ConnectionEnvironment::production; }
    bool isReadOnly() const { return profile && profile->readOnly; }
    /// "Shop · shop"
    QString description() const;

    bool operator==(const Endpoint &) const = default;
};

/// Whether both name one database of one connection. Database names compare exactly.
bool isSameEnd(const Endpoint &a, const Endpoint &b);

/// The lists of databases that the pages have read, per connection. Each is read once, over a connection of its own
/// that is closed on every path. Main thread only.
class DatabaseLists : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Empty while it is unknown.
    QStringList of(const std::optional<QUuid> &id) const { return id ? m_lists.value(*id) : QStringList(); }
    bool has(const QUuid &id) const { return m_lists.contains(id); }
    /// For the session's own connection, whose catalog knows.
    void set(const QUuid &id, const QStringList &names);
    /// Does nothing when the list is known or being read. `failed` gets "<name>: <error>".
    void load(const ConnectionProfile &profile, std::function<void(const QString &)> failed);

    /// The user's databases, in the server's order. Blocks.
    static QStringList read(MySQLClient &client);

signals:
    void changed();

private:
    QHash<QUuid, QStringList> m_lists;
    QHash<QUuid, std::shared_ptr<Task>> m_loads;
};

} // namespace tovra
