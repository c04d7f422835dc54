#pragma once

#include "TovraCore/Store/DumpOptions.h"

namespace tovra {

/// When a restore builds the indexes. The raw values are those of MySQL Shell's "deferTableIndexes".
enum class DeferIndexes { off, fulltext, all };

constexpr auto enumCases(DeferIndexes)
{
    using enum DeferIndexes;
    return std::to_array<EnumCase<DeferIndexes>>({
        {off, "off", "With data"},
        {fulltext, "fulltext", "Full-text after data"},
        {all, "all", "After data (fastest)"},
    });
}

/// How one dump is restored.
struct RestoreOptions
{
    int threads = 0;      ///< 0 is automatic
    QString targetSchema; ///< empty keeps the dump's own names
    DeferIndexes deferIndexes = DeferIndexes::all;
    bool analyzeTables = true;
    bool skipBinlog = true;
    bool ignoreVersion = false;
    bool ignoreExistingObjects = false;
    bool loadUsers = false;
    bool startOver = false;     ///< discards the progress of an interrupted load
    QStringList includeSchemas; ///< empty loads every database
    bool replaceExisting = false;
    QString safetyBackupFolder; ///< receives a dump of what is replaced; empty takes none
    /// Tables of the dump that are not loaded, as "`database`.`table`" with the dump's own database name.
    QStringList excludeTables;

    int resolvedThreads() const { return resolvedThreadCount(threads); }

    QJsonObject toJSON() const;
    static RestoreOptions fromJSON(const JSON::Fields &fields);
    bool operator==(const RestoreOptions &) const = default;
};

} // namespace tovra
