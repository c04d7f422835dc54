#pragma once

#include "TovraCore/Base/JSON.h"

namespace tovra {

/// The account of one backup, restore or import: written when it starts, and again under the same id when it ends.
struct RunRecord
{
    enum class Kind { backup, restore, import };
    enum class Status { running, succeeded, failed, cancelled };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::backup;
    std::optional<QUuid> jobID;
    QUuid connectionID;
    QString title;
    QString path; ///< a local path, or "s3://bucket/prefix"
    QDateTime startedAt;
    std::optional<QDateTime> finishedAt;
    Status status = Status::running;
    std::optional<qint64> bytes;
    std::optional<QString> message;
    bool scheduled = false;

    /// In seconds; nothing while it runs.
    std::optional<double> duration() const;

    QJsonObject toJSON() const;
    static RunRecord fromJSON(const JSON::Fields &fields);
    bool operator==(const RunRecord &) const = default;
};

constexpr auto enumCases(RunRecord::Kind)
{
    using Kind = RunRecord::Kind;
    return std::to_array<EnumCase<Kind>>(
        {{Kind::backup, "backup"}, {Kind::restore, "restore"}, {Kind::import, "import"}});
}

constexpr auto enumCases(RunRecord::Status)
{
    using enum RunRecord::Status;
    return std::to_array<EnumCase<RunRecord::Status>>(
        {{running, "running"}, {succeeded, "succeeded"}, {failed, "failed"}, {cancelled, "cancelled"}});
}

} // namespace tovra
