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

    /// Dumps them into the safety folder and returns the dump's folder; empty when there is no such folder or
    /// nothing to save.
    QString backUp() const;
    /// Drops them one by one, up to the first failure or stop request.
    void drop() const;
    /// Drops what a failed load left in their place, and the databases it had begun to add, so that the safety
    /// dump can be loaded back.
    void clearFailedLoad() const;
    /// Whether the server holds again what was in the way, table for table and with the same routines, events and
    /// triggers, as read back from it.
    bool isAsBefore() const;
    /// "`shop` is", "`shop`, `crm` are", "the tables orders, users of `shop` are"
    QString subject() const;

    Level level() const { return m_level; }
    /// Whether anything is in the way, and so dropped.
    bool replacesAnything() const { return !m_schemas.isEmpty(); }
    /// The databases in the way, or the one whose tables are.
    const QStringList &schemas() const { return m_schemas; }
    const QStringList &tables() const { return m_tables; }

private:
    void run(const QStringList &statements) const;
    /// The names of what is in the way and its stored programs, as the server now holds them.
    QStringList present() const;

    Level m_level = Level::databases;
    QStringList m_tables;
    QStringList m_added;      ///< databases the load creates, which the server didn't hold
    QStringList m_dumpTables; ///< with `Level::tables`, every table the load writes
    QStringList m_before;     ///< what was in the way, table for table and stored program for stored program
    ConnectionProfile m_profile;
    RunContext m_context;
    QString m_safetyFolder;
    QStringList m_schemas;
};

} // namespace tovra
