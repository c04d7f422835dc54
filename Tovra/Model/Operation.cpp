#include "Tovra/Model/Operation.h"

#include "Tovra/Model/Assign.h"

namespace tovra {

Operation::Operation(RunRecord::Kind kind, QString title, std::optional<QUuid> jobID, Engine engine, QObject *parent)
    : QObject(parent), kind(kind), title(std::move(title)), jobID(jobID)
{
    const auto work = [this, engine = std::move(engine)](const TaskContext &task) {
        const auto publishTo = [&](auto field) {
            return [this, task, field](const auto &value) {
                task.post([this, field, value] {
                    if (assign(this->*field, value))
                        emit changed();
                });
            };
        };
        return engine({task.stopToken(), publishTo(&Operation::m_progress), publishTo(&Operation::m_record)});
    };
    m_task = runInBackground(this, work, [this](Outcome<RunRecord> outcome) { finish(outcome); });
}

void Operation::finish(const Outcome<RunRecord> &outcome)
{
    m_record =
        outcome ? *outcome : RunRecord{.kind = kind, .status = RunRecord::Status::failed, .message = outcome.error()};
    if (m_record->status == RunRecord::Status::succeeded)
        m_progress.fraction = 1;
    emit changed();
    emit finished(*m_record);
}

} // namespace tovra
