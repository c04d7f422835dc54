#include "TovraCore/Store/RestoreOptions.h"

namespace tovra {

QJsonObject RestoreOptions::toJSON() const
{
    return JSON::object({
        {"threads", threads},
        {"targetSchema", targetSchema},
        {"deferIndexes", deferIndexes},
        {"analyzeTables", analyzeTables},
        {"skipBinlog", skipBinlog},
        {"ignoreVersion", ignoreVersion},
        {"ignoreExistingObjects", ignoreExistingObjects},
        {"loadUsers", loadUsers},
        {"startOver", startOver},
        {"includeSchemas", includeSchemas},
        {"replaceExisting", replaceExisting},
        {"safetyBackupFolder", safetyBackupFolder},
        {"excludeTables", excludeTables},
    });
}

RestoreOptions RestoreOptions::fromJSON(const JSON::Fields &fields)
{
    RestoreOptions options;
    fields.read("threads", options.threads);
    fields.read("targetSchema", options.targetSchema);
    fields.read("deferIndexes", options.deferIndexes);
    fields.read("analyzeTables", options.analyzeTables);
    fields.read("skipBinlog", options.skipBinlog);
    fields.read("ignoreVersion", options.ignoreVersion);
    fields.read("ignoreExistingObjects", options.ignoreExistingObjects);
    fields.read("loadUsers", options.loadUsers);
    fields.read("startOver", options.startOver);
    fields.read("includeSchemas", options.includeSchemas);
    fields.read("replaceExisting", options.replaceExisting);
    fields.read("safetyBackupFolder", options.safetyBackupFolder);
    fields.read("excludeTables", options.excludeTables);
    return options;
}

} // namespace tovra
