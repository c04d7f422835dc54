#pragma once

#include "TovraCore/Base/JSON.h"

#include <stop_token>

namespace tovra {

/// The latest run of one statement on one connection.
struct QueryHistoryEntry
{
    QUuid id = QUuid::createUuid();
    QString sql;
    QUuid connectionID;
    QString connectionName;
    QString schema;
    QDateTime ranAt = QDateTime::currentDateTimeUtc();
    qint64 milliseconds = 0;
    std::optional<qint64> rows; ///< returned or affected
    std::optional<QString> error;
    std::optional<QString> favoriteName; ///< only in files of earlier versions

    JSON::Members members() const;
    QJsonObject toJSON() const;
    static QueryHistoryEntry fromJSON(const JSON::Fields &fields);
    bool operator==(const QueryHistoryEntry &) const = default;
};

/// What the user ran in query tabs, most recent first. The caller holds the list.
namespace QueryHistory {

using Entries = std::vector<QueryHistoryEntry>;

/// How many entries are kept, not counting favourites.
inline constexpr qsizetype limit = 2000;
/// How many statements of one run are kept: its last ones, so that one long script can't push out the rest.
inline constexpr qsizetype perRun = 100;

/// Empty when the file is missing or holds a damaged entry. Of a file cut off while it was written, the entries
/// in front of the cut.
Entries load();
/// Throws, and leaves the old file, when it cannot be written.
void save(const Entries &history);
/// Whether the file holds an entry with a favourite name, which only files of earlier versions do. It decodes the
/// file only when its bytes name that field, so a usual start reads the history without holding it.
bool hasFavourites();

/// The history with the entry in front, its secrets masked, in place of an earlier run of the same statement.
Entries adding(QueryHistoryEntry entry, Entries history);
/// `adding` for each of the last `perRun` entries of one run in turn, without its cost for each.
Entries addingAll(Entries entries, Entries history);
/// `addingAll` for each run in turn, the oldest first, in one pass: its cost grows with the history and the runs
/// together, not with their product.
Entries addingRuns(std::vector<Entries> runs, Entries history);
/// `adding`, then `save`, whose failure is ignored.
Entries record(const QueryHistoryEntry &entry, const Entries &history);

/// The entries whose statement or favourite name contains the text, in any letter case. Asked to stop, it ends
/// early with those found until then.
Entries search(const Entries &history, const QString &text, std::stop_token stop = {});
/// The form in which two runs of one statement are equal.
QString normalized(const QString &sql);

} // namespace QueryHistory

} // namespace tovra
