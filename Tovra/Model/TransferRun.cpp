#include "Tovra/Model/TransferRun.h"

#include "TovraCore/Data/DataTransfer.h"
#include "TovraCore/Store/QueryOrigin.h"

namespace tovra {

TransferRun::TransferRun(TransferPlan plan, QObject *parent) : QObject(parent), m_plan(std::move(plan)) {}

void TransferRun::start()
{
    m_running = true;
    const auto work = [plan = m_plan, self = QPointer(this)](const TaskContext &task) {
        const OriginScope origin(QueryOrigin::action);
        return DataTransfer::run(plan, task.stopToken(), [&](const TransferProgress &report) {
            task.post([self, report] {
                if (self && self->m_running) {
                    self->m_progress = report;
                    emit self->changed();
                }
            });
        });
    };
    m_task = runInBackground(this, work, [this](Outcome<TransferResult> outcome) {
        if (outcome)
            m_result = std::move(*outcome);
        else if (outcome.wasStopped())
            m_result = TransferResult{.cancelled = true};
        else
            m_error = outcome.error();
        m_running = false;
        emit changed();
        emit finished();
    });
    emit changed();
}

void TransferRun::stop()
{
    if (!m_running || m_stopRequested)
        return;
    m_stopRequested = true;
    m_task.stop();
    emit changed();
}

} // namespace tovra
