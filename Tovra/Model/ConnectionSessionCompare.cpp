#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/DataCompareState.h"
#include "Tovra/Model/TransferRun.h"

namespace tovra {

CompareState &ConnectionSession::compare()
{
    if (!m_compare)
        m_compare = new CompareState(this);
    return *m_compare;
}

DataCompareState &ConnectionSession::dataCompare()
{
    if (!m_dataCompare)
        m_dataCompare = new DataCompareState(this);
    return *m_dataCompare;
}

void ConnectionSession::setPendingCompare(const std::optional<PendingCompare> &pair)
{
    m_pendingCompare = pair;
    emit pendingCompareChanged();
}

void ConnectionSession::setTransfer(TransferRun *run)
{
    if (run == m_transfer)
        return;
    if (m_transfer && !m_transfer->isRunning())
        m_transfer->deleteLater();
    m_transfer = run;
    if (run) {
        run->setParent(this);
        connect(run, &TransferRun::changed, this, [this, run] {
            if (run == m_transfer)
                emit transferChanged();
        });
    }
    emit transferChanged();
}

} // namespace tovra
