#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

/// Clears the way for a restore that replaces databases. Calls block and throw.
class Replacement
{
public:
    /// Finds the databases that are in the way. Throws when it is plain that the dump could not take their place.
    Replacement(const DumpInfo &dump, ConnectionProfile profile, const RestoreOptions &options, RunContext context);

    /// Dumps them into the safety folder and returns a sentence that says where; empty when there is no such folder
    /// or nothing to save.
    QString backUp() const;
    /// Drops them one by one, up to the first failure or stop request.
    void drop() const;

private:
    ConnectionProfile m_profile;
    RunContext m_context;
    QString m_safetyFolder;
    QStringList m_schemas;
};

} // namespace tovra
