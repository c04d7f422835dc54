#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Backup/RunContext.h"

namespace tovra {

/// A backup, restore or import that runs in this process. Main thread only.
class Operation : public QObject
{
    Q_OBJECT

public:
    using Engine = std::function<RunRecord(const RunContext &)>;

    /// Starts `engine` on a thread of its own. Destroying the operation cancels it.
    Operation(RunRecord::Kind kind, QString title, std::optional<QUuid> jobID, Engine engine, QObject *parent);

    const QUuid id = QUuid::createUuid();
    const RunRecord::Kind kind;
    const QString title;
    const std::optional<QUuid> jobID;
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();

    const ShellProgress &progress() const { return m_progress; }
    /// The running record once the engine has made it, and at last the final one.
    const std::optional<RunRecord> &record() const { return m_record; }
    bool isFinished() const { return !m_task.isRunning(); }

    void cancel() { m_task.stop(); }

signals:
    void changed();
    void finished(const RunRecord &record);

private:
    void finish(const Outcome<RunRecord> &outcome);

    ShellProgress m_progress;
    std::optional<RunRecord> m_record;
    Task m_task;
};

} // namespace tovra
