#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

#include <stop_token>

namespace tovra {

struct PreflightCheck
{
    enum class Level { ok, warning, blocker };

    /// The findings after which `skipBinlog` is of no use, or would leave replicas without the data.
    static constexpr auto binlogTitle = "Binary log will stay on";
    static constexpr auto replicasTitle = "Replicas follow this server";

    QString title;
    QString detail;
    Level level = Level::ok;
    std::optional<QString> fix;  ///< a statement that removes the problem
    std::optional<QString> undo; ///< the statement that puts back what `fix` changed

    /// Whether restoring should keep the binary log on.
    bool keepsBinlog() const { return title == binlogTitle || title == replicasTitle; }

    bool operator==(const PreflightCheck &) const = default;
};

namespace Preflight {

/// What speaks for and against restoring the dump to that server. Changes nothing there.
/// Blocks and never throws: a failure is a finding.
std::vector<PreflightCheck> restore(const DumpInfo &dump, const ConnectionProfile &profile,
                                    const RestoreOptions &options, std::stop_token stop = {});

} // namespace Preflight

} // namespace tovra
