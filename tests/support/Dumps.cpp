#include "tests/support/Dumps.h"

#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Platform/Files.h"

namespace tovra::test {

BackupJob backupJob(const TestDatabase &database, const QString &destination)
{
    return {.name = "Nightly",
            .connectionID = database.profile().id,
            .scope = {BackupScope::Schemas{{database.name()}}},
            .destination = destination,
            .options = {.bytesPerChunk = "128k"},
            .retention = {.keepLast = 0}};
}

DumpLocation makeDump(const TestDatabase &database, const QString &destination)
{
    const RunRecord record = BackupEngine::run(backupJob(database, destination), database.profile(), false);
    if (record.status != RunRecord::Status::succeeded)
        throw Error(record.message.value_or("The backup was cancelled."));
    return {record.path};
}

void writeDumpMetadata(const QString &folder, const QString &begin, bool complete)
{
    Files::makeFolder(folder);
    Files::writeAtomically(folder + "/@.json", JSON::compact(QJsonObject{{"begin", begin}}));
    if (complete)
        Files::writeAtomically(folder + "/@.done.json", "{}");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace tovra::test
