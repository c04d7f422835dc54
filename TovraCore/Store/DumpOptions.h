#pragma once

#include "TovraCore/Base/JSON.h"

namespace tovra {

enum class Compression { zstd, gzip, none };

constexpr auto enumCases(Compression)
{
    using enum Compression;
    return std::to_array<EnumCase<Compression>>({{zstd, "zstd"}, {gzip, "gzip"}, {none, "none"}});
}

/// `threads` when it is positive, else one per processor and at least four.
int resolvedThreadCount(int threads);

/// How MySQL Shell writes a dump.
struct DumpOptions
{
    int threads = 0; ///< 0 is automatic
    Compression compression = Compression::zstd;
    int compressionLevel = 1;
    QString bytesPerChunk = "64M"; ///< empty turns chunking off
    bool consistent = true;
    bool skipConsistencyChecks = false;
    bool includeUsers = true;
    bool includeRoutines = true;
    bool includeEvents = true;
    bool includeTriggers = true;
    bool checksum = true;
    QString maxRate;           ///< per thread, such as "50M"; empty is unlimited
    QStringList excludeTables; ///< "database.table"

    int resolvedThreads() const { return resolvedThreadCount(threads); }

    QJsonObject toJSON() const;
    /// Every key may be missing.
    static DumpOptions fromJSON(const JSON::Fields &fields);
    bool operator==(const DumpOptions &) const = default;
};

} // namespace tovra
