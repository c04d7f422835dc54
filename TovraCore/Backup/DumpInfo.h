#pragma once

#include "TovraCore/Store/CloudTarget.h"

namespace tovra {

/// Where one dump lies.
struct DumpLocation
{
    QString path; ///< the folder, or with `cloud` the key prefix without a trailing slash
    std::optional<CloudTarget> cloud;

    bool isCloud() const { return cloud.has_value(); }
    /// The absolute folder or "s3://bucket/prefix": what the user sees, and the dump's identity.
    QString url() const;
    /// The last component.
    QString name() const;
    /// What MySQL Shell needs to reach it. May wait for the keychain.
    QMap<QString, QString> shellEnvironment() const;

    bool operator==(const DumpLocation &) const = default;
};

/// What the metadata of a dump says, whoever made it.
struct DumpInfo
{
    DumpLocation location;
    QDateTime date;
    bool complete = false;
    QStringList schemas;
    std::optional<QString> serverVersion;
    std::optional<QString> shellVersion;
    std::optional<QString> dumpType; ///< the utility that made it
    std::optional<QString> compression;
    std::optional<qint64> dataBytes; ///< table data, uncompressed
    qint64 diskBytes = 0;
    bool hasUsers = false;
    bool hasChecksums = false;
    std::optional<qint64> tableCount;
    QMap<QString, QStringList>
        tables; ///< each database's tables, as the completion file lists them; empty when unknown

    bool operator==(const DumpInfo &) const = default;
};

/// A dump's folder is named after the local time of its start, with "-2", "-3"… when that name was taken.
struct DumpName
{
    QDateTime time;
    int counter = 1;

    QString text() const;
    /// Nothing for a name that a backup would not have chosen.
    static std::optional<DumpName> parse(const QString &text);
};

} // namespace tovra
