#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Data/TransferPlan.h"

#include <QObject>

namespace tovra {

/// One copy of tables between two databases: its plan, the latest progress, and how it ended. It runs on connections
/// of its own, and goes on when its page is left. Main thread only.
class TransferRun : public QObject
{
    Q_OBJECT

public:
    explicit TransferRun(TransferPlan plan, QObject *parent = nullptr);

    const TransferPlan &plan() const { return m_plan; }
    const std::optional<TransferProgress> &progress() const { return m_progress; }
    const std::optional<TransferResult> &result() const { return m_result; }
    const std::optional<QString> &error() const { return m_error; }
    /// From `start` until the outcome is stored.
    bool isRunning() const { return m_running; }
    bool stopRequested() const { return m_stopRequested; }

    /// Call once. The copy's statements are logged as actions. `finished` follows the outcome.
    void start();
    /// The copy ends at its next page of rows or table, with a result marked cancelled.
    void stop();

signals:
    void changed();
    void finished();

private:
    const TransferPlan m_plan;
    std::optional<TransferProgress> m_progress;
    std::optional<TransferResult> m_result;
    std::optional<QString> m_error;
    bool m_running = false;
    bool m_stopRequested = false;
    Task m_task;
};

} // namespace tovra
