#include "TovraCore/Backup/BackupStorage.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Backup/DumpReading.h"
#include "TovraCore/Platform/DiskSpace.h"
#include "TovraCore/Store/Stores.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>

#include <sys/stat.h>

namespace tovra {

namespace {

constexpr qint64 leastFreeBytes = 512 * 1024 * 1024;

QString completionPath(const DumpLocation &dump)
{
    return dump.path + '/' + DumpInspector::completionFile;
}

class FolderStorage : public BackupStorage
{
public:
    FolderStorage(const BackupJob &job, const QDateTime &start) : BackupStorage(job, start) {}

    void clear() override
    {
        const QDir folder(location().path);
        for (const QString &name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            Files::removeTree(folder.filePath(name));
    }

    void discard() override { remove(location()); }

    bool isComplete() const override
    {
        const QString path = completionPath(location());
        return QFileInfo::exists(path) && DumpInspector::marksCompletion(Files::read(path));
    }

    std::optional<qint64> size() const override { return DiskSpace::size(location().path); }

private:
    void checkAccess() const override
    {
        if (job().destination.isEmpty())
            throw TovraError::preflight("This job has no destination folder.");
        Files::makeFolder(job().jobFolder());
        if (DiskSpace::available(job().jobFolder()).value_or(leastFreeBytes) < leastFreeBytes)
            throw TovraError::preflight("Less than 512 MB free on the backup disk.");
    }

    // MySQL Shell accepts an empty folder, and only one caller can create it.
    bool reserve() override
    {
        const QString path = location().path;
        if (mkdir(QFile::encodeName(path), 0750) == 0)
            return true;
        if (const int reason = errno; reason != EEXIST)
            throw systemError("Couldn't create " + path, reason);
        return false;
    }

    bool isSharedWith(const BackupJob &other) const override
    {
        return !other.cloud && QFileInfo(other.jobFolder()) == QFileInfo(job().jobFolder());
    }

    std::vector<DumpInfo> dumps() const override { return BackupCatalog::dumps(job().jobFolder()); }

    void remove(const DumpLocation &dump) const override
    {
        if (!QFileInfo(dump.path).isSymLink())
            QFile::remove(completionPath(dump));
        Files::removeTree(dump.path);
    }
};

class BucketStorage : public BackupStorage
{
public:
    BucketStorage(const BackupJob &job, const QDateTime &start, std::stop_token stop)
        : BackupStorage(job, start), m_stop(std::move(stop))
    {}

    void clear() override
    {
        try {
            erase(client({}), location());
        } catch (const Error &) {
        }
    }

    bool isComplete() const override
    {
        const S3Client bucket = client({});
        const QString key = completionPath(location());
        return bucket.exists(key) && DumpInspector::marksCompletion(bucket.get(key));
    }

    std::optional<qint64> size() const override
    {
        try {
            return client(m_stop).list(location().path + '/').bytes();
        } catch (const Error &) {
            return std::nullopt;
        }
    }

private:
    S3Client client(std::stop_token stop) const { return S3Client(*job().cloud, std::nullopt, stop); }

    /// The completion file goes first, so that a half-deleted dump never passes for a whole one.
    static void erase(const S3Client &bucket, const DumpLocation &dump)
    {
        if (bucket.exists(completionPath(dump)))
            bucket.remove(completionPath(dump));
        bucket.deleteAll(dump.path + '/');
    }

    void checkAccess() const override { client(m_stop).check(); }

    // A prefix stays empty until MySQL Shell writes to it, so a lock keeps our other runs away meanwhile.
    bool reserve() override
    {
        TovraPaths::ensure();
        const QByteArray digest = QCryptographicHash::hash(location().url().toUtf8(), QCryptographicHash::Sha256);
        m_reservation.emplace(TovraPaths::scripts() + '/' + digest.toHex() + ".lock");
        m_reservation->setStaleLockTime(0);
        if (m_reservation->tryLock())
            return client(m_stop).list(location().path + '/', "/").isEmpty();
        if (m_reservation->error() != QLockFile::LockFailedError)
            throw Error("Couldn't write to " + TovraPaths::scripts() + '.');
        return false;
    }

    // By name alone: one bucket can be reached through several endpoints.
    bool isSharedWith(const BackupJob &other) const override
    {
        return other.cloud && other.destinationLabel() == job().destinationLabel();
    }

    std::vector<DumpInfo> dumps() const override { return CloudCatalog::dumps(job(), m_stop); }
    void remove(const DumpLocation &dump) const override { erase(client(m_stop), dump); }

    std::stop_token m_stop;
    std::optional<QLockFile> m_reservation;
};

} // namespace

std::unique_ptr<BackupStorage> BackupStorage::make(const BackupJob &job, const QDateTime &start, std::stop_token stop)
{
    if (job.cloud)
        return std::make_unique<BucketStorage>(job, start, std::move(stop));
    return std::make_unique<FolderStorage>(job, start);
}

DumpLocation BackupStorage::location() const
{
    const QString parent = m_job.cloud ? m_job.cloud->jobPrefix(m_job.slug()) : m_job.jobFolder();
    return {parent + '/' + m_name.text(), m_job.cloud};
}

void BackupStorage::prepare()
{
    checkAccess();
    while (!reserve())
        ++m_name.counter;
}

void BackupStorage::applyRetention() const
{
    if (m_job.retention.keepLast <= 0)
        return;
    for (const BackupJob &other : Stores::jobs().load()) {
        if (other.id != m_job.id && isSharedWith(other))
            throw TovraError::preflight("another job, “" + other.name + "”, also keeps its backups in "
                                        + m_job.destinationLabel() + ". Rename one of the two.");
    }
    const std::vector<DumpInfo> expired = Retention::expired(m_job.retention, dumps(), m_name.text());
    if (expired.empty())
        return;
    // The older backups go only once the new one is known to read back.
    if (const QStringList damage = DumpReading::read(location(), {}).damage; !damage.isEmpty())
        throw TovraError::preflight("the new backup doesn't read back (" + damage.join(' ')
                                    + "), so the older ones were kept.");
    for (const DumpInfo &dump : expired)
        remove(dump.location);
}

} // namespace tovra
