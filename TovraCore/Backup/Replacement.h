#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

/// Clears the way for a restore that replaces databases, or only the tables of a dump that holds some tables of one
/// database. Calls block and throw.
class Replacement
{
public:
    enum class Level { databases, tables };

    /// Finds what is in the way. Throws when it is plain that the dump could not take its place.
    Replacement(const DumpInfo &dump, ConnectionProfile profile, const RestoreOptions &options, RunContext context);

    /// Dumps them into the safety folder and returns a sentence that says where; empty when there is no such folder
    /// or nothing to save.
    QString backUp() const;
    /// Drops them one by one, up to the first failure or stop request.
    void drop() const;

    Level level() const { return m_level; }
    /// The databases in the way, or the one whose tables are.
    const QStringList &schemas() const { return m_schemas; }
    const QStringList &tables() const { return m_tables; }

private:
    Level m_level = Level::databases;
    QStringList m_tables;
    ConnectionProfile m_profile;
    RunContext m_context;
    QString m_safetyFolder;
    QStringList m_schemas;
};

} // namespace tovra
