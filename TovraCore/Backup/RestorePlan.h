#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

/// Where a dump of one database goes: into a database of a new name, or into one the server has.
enum class RestoreTargetMode { fresh, existing };

/// What becomes of the databases that already hold tables.
enum class RestoreConflict { skip, merge, replace };

constexpr auto enumCases(RestoreTargetMode)
{
    using enum RestoreTargetMode;
    return std::to_array<EnumCase<RestoreTargetMode>>(
        {{fresh, "new", "New database"}, {existing, "existing", "Existing database"}});
}

constexpr auto enumCases(RestoreConflict)
{
    using enum RestoreConflict;
    return std::to_array<EnumCase<RestoreConflict>>({
        {skip, "skip", "Skip them — restore only the new ones"},
        {merge, "merge", "Add missing tables only — keep existing data"},
        {replace, "replace", "Replace — drop and restore from the backup"},
    });
}

/// What the user chose on the restore screen about where the dump goes.
struct RestoreChoices
{
    RestoreTargetMode mode = RestoreTargetMode::fresh;
    QString newName;      ///< as typed; empty takes the dump's own name
    QString existingName; ///< as the server spells it
    RestoreConflict conflict = RestoreConflict::merge;
    bool backupFirst = true;
    QStringList selected; ///< the databases of a dump of several that are to be restored

    bool operator==(const RestoreChoices &) const = default;
};

/// Everything a plan is made from. The pointers may be null: no dump, no target, databases not read.
struct RestoreRequest
{
    const DumpInfo *dump = nullptr;
    const ConnectionProfile *target = nullptr;
    const TargetSchemas *schemas = nullptr;
    std::optional<QString> listingError; ///< why the target's databases could not be read
    RestoreChoices choices;
    RestoreOptions options; ///< the user's load options; the plan sets those that say where the data goes
    QString safetyFolder;
    /// The options of an interrupted restore of this dump into this server and database, which a resume keeps.
    std::function<std::optional<RestoreOptions>(const QString &targetSchema)> savedProgress;
};

/// What a restore will do, in words and as load options. Pure: made anew for each change of the request.
struct RestorePlan
{
    RestoreOptions options;
    QString summary;                ///< empty when there is a problem
    bool destructive = false;       ///< existing data will be dropped; never with a problem
    std::optional<QString> problem; ///< also a merge that would add no table
    /// Carries on where an interrupted restore stopped, with its options; an interrupted replace is finished without
    /// dropping or backing up again, since what is there is its own.
    bool resumes = false;

    static RestorePlan make(const RestoreRequest &request);

    /// "Orders (Production)", the display name alone for an environment of none, or "the server".
    static QString targetLabel(const ConnectionProfile *target);
    /// What the typed confirmation asks for: the replaced database as the server spells it, "REPLACE" for several,
    /// or the target's display name.
    QString confirmPhrase(const RestoreRequest &request) const;

    bool operator==(const RestorePlan &) const = default;
};

/// The availability of a new database's name as typed.
enum class NameStatus { invalid, taken, available };
NameStatus nameStatus(const QString &name, const TargetSchemas &schemas);

} // namespace tovra
