#pragma once

#include "TovraCore/Data/TransferPlan.h"

#include <functional>
#include <stop_token>

namespace tovra::DataTransfer {

using Progress = std::function<void(const TransferProgress &)>;

/// Copies the plan's tables over two connections of its own, and reports on the calling thread. Blocks.
///
/// A stop request takes effect between tables and between pages of rows, and gives a result marked cancelled.
/// A failure is thrown. Either way, what was copied until then stays.
TransferResult run(const TransferPlan &plan, std::stop_token stop = {}, const Progress &onProgress = {});

} // namespace tovra::DataTransfer
