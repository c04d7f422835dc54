#pragma once

#include "TovraCore/Store/JSONFile.h"

namespace tovra {

/// A saved query. A new one has a fresh id and the current time.
struct Snippet
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString sql;
    QDateTime created = QDateTime::currentDateTimeUtc();
    QString folder;                    ///< a path as QueryLibrary::normalize gives it; empty for the top level
    std::optional<QUuid> connectionID; ///< without one it is offered for every connection
    QDateTime updated = created;

    /// The names of its parameters, in order of first use.
    QStringList parameters() const;

    static JSONFile<Snippet> store();
    /// The folders that exist even while they are empty.
    static JSONFile<QString> folderStore();

    JSON::Members members() const;
    QJsonObject toJSON() const;
    static Snippet fromJSON(const JSON::Fields &fields);
    bool operator==(const Snippet &) const = default;
};

} // namespace tovra
