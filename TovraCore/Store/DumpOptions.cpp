#include "TovraCore/Store/DumpOptions.h"

#include <QThread>

namespace tovra {

int resolvedThreadCount(int threads)
{
    return threads > 0 ? threads : std::max(4, QThread::idealThreadCount());
}

QJsonObject DumpOptions::toJSON() const
{
    return JSON::object({
        {"threads", threads},
        {"compression", compression},
        {"compressionLevel", compressionLevel},
        {"bytesPerChunk", bytesPerChunk},
        {"consistent", consistent},
        {"skipConsistencyChecks", skipConsistencyChecks},
        {"includeUsers", includeUsers},
        {"includeRoutines", includeRoutines},
        {"includeEvents", includeEvents},
        {"includeTriggers", includeTriggers},
        {"checksum", checksum},
        {"maxRate", maxRate},
        {"excludeTables", excludeTables},
    });
}

DumpOptions DumpOptions::fromJSON(const JSON::Fields &fields)
{
    DumpOptions options;
    fields.readIfPresent("threads", options.threads);
    fields.readIfPresent("compression", options.compression);
    fields.readIfPresent("compressionLevel", options.compressionLevel);
    fields.readIfPresent("bytesPerChunk", options.bytesPerChunk);
    fields.readIfPresent("consistent", options.consistent);
    fields.readIfPresent("skipConsistencyChecks", options.skipConsistencyChecks);
    fields.readIfPresent("includeUsers", options.includeUsers);
    fields.readIfPresent("includeRoutines", options.includeRoutines);
    fields.readIfPresent("includeEvents", options.includeEvents);
    fields.readIfPresent("includeTriggers", options.includeTriggers);
    fields.readIfPresent("checksum", options.checksum);
    fields.readIfPresent("maxRate", options.maxRate);
    fields.readIfPresent("excludeTables", options.excludeTables);
    return options;
}

} // namespace tovra
