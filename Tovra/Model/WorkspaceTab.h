#pragma once

#include "TovraCore/Schema/ObjectKind.h"

#include <QUuid>

namespace tovra {

/// The identity of a tab. Only the fields that its kind needs are set, so make one through the functions.
struct WorkspaceTab
{
    enum class Kind {
        table,
        query,
        design,
        newTable,
        object,
        newObject,
        server,
        erd,
        backups,
        restore,
        activity,
        console,
        compare,
        transfer
    };

    Kind kind = Kind::query;
    QString schema;
    QString name;
    ObjectKind objectKind = ObjectKind::view;
    QUuid token; ///< a query's document, or what tells one draft from another

    static WorkspaceTab table(const QString &schema, const QString &name) { return {Kind::table, schema, name}; }
    static WorkspaceTab query(const QUuid &document) { return {.kind = Kind::query, .token = document}; }
    static WorkspaceTab design(const QString &schema, const QString &name) { return {Kind::design, schema, name}; }
    static WorkspaceTab newTable() { return {.kind = Kind::newTable, .token = QUuid::createUuid()}; }
    static WorkspaceTab object(ObjectKind kind, const QString &schema, const QString &name);
    static WorkspaceTab newObject(ObjectKind kind);

    /// "t:shop.orders". For naming things; two tabs may share it, so compare the tabs themselves.
    QString id() const;
    /// A table, query, design or object, as opposed to a page about the whole connection.
    bool isDataTab() const { return kind < Kind::server; }

    bool operator==(const WorkspaceTab &) const = default;
};

size_t qHash(const WorkspaceTab &tab, size_t seed = 0);

/// A tab among those of all connections.
struct LiveTabKey
{
    QUuid session; ///< the profile's id
    WorkspaceTab tab;

    bool operator==(const LiveTabKey &) const = default;
};

size_t qHash(const LiveTabKey &key, size_t seed = 0);

} // namespace tovra
