#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Store/BackupJob.h"

#include <memory>
#include <stop_token>

namespace tovra {

/// The place that one backup run writes to: a folder, or a key prefix when the job has a bucket. Calls block.
class BackupStorage
{
public:
    static std::unique_ptr<BackupStorage> make(const BackupJob &job, const QDateTime &start, std::stop_token stop);
    virtual ~BackupStorage() = default;

    /// Final once `prepare` has returned.
    DumpLocation location() const;

    /// Checks that the storage is usable, and reserves a name that nothing else has. Throws.
    void prepare();
    /// Deletes what an attempt left, and keeps the name reserved. Never fails, and ignores a stop request.
    virtual void clear() = 0;
    /// Like `clear`, but gives up the name as well. Call neither unless `prepare` succeeded.
    virtual void discard() { clear(); }

    /// Throws when it cannot tell.
    virtual bool isComplete() const = 0;
    virtual std::optional<qint64> size() const = 0;
    /// Deletes the job's expired dumps. Throws instead when another saved job keeps its dumps in the same place.
    void applyRetention() const;

protected:
    BackupStorage(BackupJob job, const QDateTime &start) : m_job(std::move(job)), m_name{start} {}

    const BackupJob &job() const { return m_job; }

private:
    virtual void checkAccess() const = 0;
    /// False when `location` is taken.
    virtual bool reserve() = 0;
    virtual bool isSharedWith(const BackupJob &other) const = 0;
    virtual std::vector<DumpInfo> dumps() const = 0;
    virtual void remove(const DumpLocation &dump) const = 0;

    BackupJob m_job;
    DumpName m_name;
};

} // namespace tovra
