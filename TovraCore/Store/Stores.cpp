#include "TovraCore/Store/Stores.h"

namespace tovra::Stores {

JSONFile<ConnectionProfile> connections()
{
    return JSONFile<ConnectionProfile>(TovraPaths::connections());
}

JSONFile<BackupJob> jobs()
{
    return JSONFile<BackupJob>(TovraPaths::jobs());
}

JSONFile<RunRecord> history()
{
    return JSONFile<RunRecord>(TovraPaths::history());
}

void upsertHistory(const RunRecord &record)
{
    TovraPaths::ensure();
    const Files::Lock lock(TovraPaths::history());

    std::vector<RunRecord> records = history().load();
    if (const auto earlier = std::ranges::find(records, record.id, &RunRecord::id); earlier != records.end())
        *earlier = record;
    else
        records.insert(records.begin(), record);

    // By whole seconds, as in the file, so that the update of a run does not move it past its neighbours.
    std::ranges::stable_sort(records, std::greater(),
                             [](const RunRecord &run) { return run.startedAt.toSecsSinceEpoch(); });
    if (records.size() > historyLimit)
        records.resize(historyLimit);
    history().save(records);
}

} // namespace tovra::Stores
