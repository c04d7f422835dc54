#pragma once

#include "TovraCore/Store/CloudTarget.h"
#include "TovraCore/Store/DumpOptions.h"
#include "TovraCore/Store/Schedule.h"

namespace tovra {

/// What a backup covers.
struct BackupScope
{
    struct Instance
    {
        bool operator==(const Instance &) const = default;
    };
    struct Schemas
    {
        QStringList names;
        bool operator==(const Schemas &) const = default;
    };
    struct Tables
    {
        QString schema;
        QStringList tables;
        bool operator==(const Tables &) const = default;
    };

    std::variant<Instance, Schemas, Tables> content;

    /// "Entire server", "shop", "3 databases", "2 tables in shop"
    QString summary() const;

    QJsonObject toJSON() const;
    static BackupScope fromJSON(const JSON::Fields &fields);
    bool operator==(const BackupScope &) const = default;
};

struct RetentionPolicy
{
    int keepLast = 7; ///< complete dumps to keep; 0 or less keeps all

    QJsonObject toJSON() const;
    static RetentionPolicy fromJSON(const JSON::Fields &fields);
    bool operator==(const RetentionPolicy &) const = default;
};

/// A recurring or on-demand backup of one connection.
struct BackupJob
{
    QUuid id = QUuid::createUuid();
    QString name;
    QUuid connectionID;
    BackupScope scope;
    QString destination; ///< the folder that holds the job's own; unused with `cloud`
    DumpOptions options;
    Schedule schedule;
    RetentionPolicy retention;
    bool enabled = true; ///< whether the schedule is active
    std::optional<CloudTarget> cloud;

    /// The name as a single, safe path component; never empty.
    QString slug() const;
    QString jobFolder() const;
    /// The job's folder, or its "s3://" address.
    QString destinationLabel() const;

    QJsonObject toJSON() const;
    static BackupJob fromJSON(const JSON::Fields &fields);
    bool operator==(const BackupJob &) const = default;
};

} // namespace tovra
