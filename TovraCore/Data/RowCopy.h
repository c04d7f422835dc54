#pragma once

#include "TovraCore/Data/TransferPlan.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra::DataTransfer {

struct CopyOutcome
{
    qint64 rows = 0;
    bool stopped = false;
};

using CopyProgress = std::function<void(qint64 rows, qint64 estimatedRows)>;

/// Copies a table's rows, page by page in key order where its key allows and else in one SELECT, into the table of
/// the same name or into `into`. A page is written while the next is read. With `appends`, a value that doesn't fit
/// its column is an error. Blocks.
CopyOutcome copyRows(const TransferPlan &plan, const QString &table, bool appends, MySQLClient &source,
                     MySQLClient &target, std::stop_token stop, const CopyProgress &progress, const QString &into = {});

} // namespace tovra::DataTransfer
