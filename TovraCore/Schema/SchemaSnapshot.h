#pragma once

#include "TovraCore/Schema/ObjectKind.h"
#include "TovraCore/Schema/ObjectSave.h"
#include "TovraCore/Schema/TableDesign.h"

namespace tovra {

class ReaderPool;

/// The structure of one database, without its own name and its definers, so that copies of it compare equal.
struct SchemaSnapshot
{
    struct View
    {
        QString definition; ///< the SELECT; empty when the account may not read it
        QString security = "DEFINER";
        QString checkOption = "NONE";
        ObjectSettings settings; ///< what it was created under

        bool operator==(const View &) const = default;
    };

    QString schema;
    QString collation; ///< the database's default
    QMap<QString, TableDesign> tables;
    QMap<QString, View> views;
    /// The CREATE statements of routines, triggers and events; empty when the account may not read the body.
    QMap<std::pair<ObjectKind, QString>, QString> routines;
    /// What each of them was created under, in which the server reads its body.
    QMap<std::pair<ObjectKind, QString>, ObjectSettings> routineSettings;
    ServerFlavor flavor;

    /// Only reads. Blocks; a StopScope on the client stops it. A database of many tables is read over further
    /// connections at once, which end with the call.
    static SchemaSnapshot load(MySQLClient &client, const QString &schema);
    /// The same, its reads spread over the pool's connections.
    static SchemaSnapshot load(ReaderPool &readers, const QString &schema);
};

} // namespace tovra
