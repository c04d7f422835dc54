#pragma once

#include "TovraCore/Schema/ObjectKind.h"

namespace tovra {

class MySQLClient;

/// One view, routine, trigger or event.
struct DBObject
{
    ObjectKind kind = ObjectKind::view;
    QString schema;
    QString name;
    QString detail; ///< such as "BEFORE INSERT on orders"

    /// "view:shop.v_orders"
    QString id() const { return rawValue(kind) + ':' + schema + '.' + name; }

    /// The routines, then the triggers, then the events, each by name. Views are in the catalog. Blocks.
    static std::vector<DBObject> list(MySQLClient &client, const QString &schema);
    /// The CREATE statement; nothing when the account may not read the body. Blocks.
    std::optional<QString> loadCreateSQL(MySQLClient &client) const;

    bool operator==(const DBObject &) const = default;
};

} // namespace tovra
