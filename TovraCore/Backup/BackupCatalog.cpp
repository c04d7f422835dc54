#include "TovraCore/Backup/BackupCatalog.h"

#include "TovraCore/Backup/DumpInspector.h"

#include <QDir>

namespace tovra {

namespace {

/// What `read` returns; nothing when it fails for any reason but a stop request.
template <class Read>
auto unlessFailing(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const Error &error) {
        if (TovraError::is(error, TovraError::Kind::cancelled))
            throw;
        return std::nullopt;
    }
}

std::vector<DumpInfo> newestFirst(const QStringList &entries, const std::function<DumpInfo(const QString &)> &inspect)
{
    std::vector<DumpInfo> dumps;
    for (const QString &entry : entries) {
        if (const auto dump = unlessFailing([&] { return inspect(entry); }))
            dumps.push_back(*dump);
    }
    // Dates are whole seconds, so the name tells which of two dumps of one second came later.
    std::ranges::stable_sort(dumps, std::greater(), [](const DumpInfo &dump) {
        const DumpName name = DumpName::parse(dump.location.name()).value_or(DumpName());
        return std::tuple(dump.date.toMSecsSinceEpoch(), name.time.toSecsSinceEpoch(), name.counter);
    });
    return dumps;
}

bool anyDump(const QStringList &entries, const std::function<DumpInfo(const QString &)> &inspect)
{
    return std::ranges::any_of(
        entries, [&](const QString &entry) { return unlessFailing([&] { return inspect(entry); }).has_value(); });
}

QStringList entries(const QDir &folder)
{
    return folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList prefixes(const S3Client &client, const BackupJob &job)
{
    return client.list(job.cloud->jobPrefix(job.slug()) + '/', "/").prefixes;
}

DumpInfo inspectPrefix(const S3Client &client, const QString &prefix)
{
    return CloudCatalog::inspect(client, prefix.left(prefix.size() - 1));
}

} // namespace

std::vector<DumpInfo> BackupCatalog::dumps(const QString &jobFolder)
{
    if (jobFolder.isEmpty())
        return {};
    const QDir folder(jobFolder);
    return newestFirst(entries(folder),
                       [&](const QString &name) { return DumpInspector::inspect(folder.filePath(name)); });
}

bool BackupCatalog::hasDumps(const QString &jobFolder)
{
    if (jobFolder.isEmpty())
        return false;
    const QDir folder(jobFolder);
    return anyDump(entries(folder), [&](const QString &name) { return DumpInspector::inspect(folder.filePath(name)); });
}

std::vector<DumpInfo> CloudCatalog::dumps(const BackupJob &job, std::stop_token stop)
{
    if (!job.cloud)
        return {};
    const S3Client client(*job.cloud, std::nullopt, stop);
    return newestFirst(prefixes(client, job), [&](const QString &prefix) { return inspectPrefix(client, prefix); });
}

bool CloudCatalog::hasDumps(const BackupJob &job, std::stop_token stop)
{
    if (!job.cloud)
        return false;
    const S3Client client(*job.cloud, std::nullopt, stop);
    return anyDump(prefixes(client, job), [&](const QString &prefix) { return inspectPrefix(client, prefix); });
}

DumpInfo CloudCatalog::inspect(const S3Client &client, const QString &folder)
{
    const QString prefix = folder + '/';
    const QByteArray meta = client.get(prefix + DumpInspector::metadataFile);
    const auto done = unlessFailing([&] { return client.get(prefix + DumpInspector::completionFile); });
    const S3Listing listing = client.list(prefix);
    const auto holds = [&](const char *name) {
        return std::ranges::count(listing.objects, prefix + name, &S3Object::key) > 0;
    };

    DumpInfo dump = DumpInspector::parse(meta, done.value_or(QByteArray()), {folder, client.target()});
    const QStringList stems = DumpInspector::schemaStems(meta);
    for (const S3Object &object : listing.objects) {
        const QString name = object.key.sliced(std::min(prefix.size(), object.key.size()));
        if (!name.contains('/') && DumpInspector::isOwnFile(name, stems))
            dump.diskBytes += object.size;
    }
    dump.hasUsers |= holds(DumpInspector::usersFile);
    dump.hasChecksums = holds(DumpInspector::checksumsFile);
    return dump;
}

std::vector<DumpInfo> Retention::expired(const RetentionPolicy &policy, std::vector<DumpInfo> dumps,
                                         const QString &justMade)
{
    std::erase_if(dumps, [&](const DumpInfo &dump) {
        const QString name = dump.location.name();
        return !dump.complete || name == justMade || !DumpName::parse(name);
    });
    if (policy.keepLast <= 0 || std::ssize(dumps) < policy.keepLast)
        return {};
    return {dumps.begin() + policy.keepLast - 1, dumps.end()};
}

} // namespace tovra
