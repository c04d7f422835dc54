#pragma once

#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

/// One database of the server that a dump is to be restored to.
struct TargetSchemaInfo
{
    QString name;
    qint64 tables = 0; ///< views included
    qint64 bytes = 0;
    QStringList tableNames; ///< sorted

    bool isEmpty() const { return tables == 0; }
    bool operator==(const TargetSchemaInfo &) const = default;
};

struct TargetSchemas
{
    std::vector<TargetSchemaInfo> all;
    bool foldsCase = false;

    /// The database that this server would take the name for. Null when there is none; valid while `all` stays.
    const TargetSchemaInfo *find(const QString &name) const;
    /// Whether the server holds that database with at least one table in it.
    bool holdsTables(const QString &name) const;
    QStringList names() const;
    bool operator==(const TargetSchemas &other) const { return all == other.all && foldsCase == other.foldsCase; }

    struct Index
    {
        const TargetSchemaInfo *data = nullptr;
        size_t size = 0;
        bool foldsCase = false;
        QHash<QString, size_t> positions;
    };
    /// Made by the first search, and again once `all` has changed. Not part of the value.
    mutable std::shared_ptr<Index> index;
};

namespace RestorePlanner {

/// Connects without opening the profile's default database, which may be the very one that is missing.
std::unique_ptr<MySQLClient> connect(ConnectionProfile profile, std::stop_token stop = {});

/// Blocks and throws the client's errors.
TargetSchemas schemas(MySQLClient &client);

/// Those of `names` that `others` holds too, in their order and spelling, telling letter case apart unless the server
/// folds it.
QStringList namesAlsoIn(const QStringList &names, const QStringList &others, bool foldsCase);
/// The tables of the dump's database `source` that `target` already holds, as the loader's exclusions name them.
QStringList existingTables(const QStringList &dumped, const QString &source, const TargetSchemaInfo &target,
                           bool foldsCase);

/// The databases that a restore with these options writes.
QStringList targetSchemas(const QStringList &dumpSchemas, const RestoreOptions &options);

/// Whether each of the databases `replaced` was among those that the interrupted replace with these options
/// dropped, so that what it holds now is that restore's own and the safety dump of that replace its copy.
bool replacedBefore(const QStringList &replaced, const QStringList &dumpSchemas, const RestoreOptions &interrupted);

/// `name`, or "<name>_restored" with a number if need be: the first that differs by more than letter case from all.
QString suggestedName(const QString &name, const QStringList &existing);
bool isValidName(const QString &name);

} // namespace RestorePlanner

} // namespace tovra
