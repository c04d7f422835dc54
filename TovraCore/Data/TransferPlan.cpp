#include "TovraCore/Data/TransferPlan.h"

namespace tovra {

bool TransferPlan::isSameTarget() const
{
    return source.host == target.host && source.port == target.port
           && sourceDB.compare(targetDB, Qt::CaseInsensitive) == 0 && source.ssh.summary() == target.ssh.summary();
}

qint64 TransferResult::totalRows() const
{
    qint64 total = 0;
    for (const Table &table : tables)
        total += table.rows;
    return total;
}

} // namespace tovra
