#pragma once

#include "TovraCore/Catalog/TableInfo.h"

namespace tovra {

class MySQLClient;

/// Column types that are read, written and compared alike.
enum class TypeFamily {
    exactNumber,
    singleFloat,
    doubleFloat,
    temporal,
    string, ///< CHAR and VARCHAR
    text,
    choice, ///< ENUM and SET
    json,
    binary, ///< BINARY and VARBINARY
    blob,
    bit,
    geometry,
    other,
};

/// Judges a type such as "float(7,4) unsigned" by its first word.
TypeFamily typeFamily(const QString &columnType);

/// A table or view with its columns as they are now, and no more. One that doesn't exist has none. Blocks.
TableInfo loadTableColumns(MySQLClient &client, const QString &schema, const QString &table);

struct PrimaryKey
{
    QStringList columns; ///< in key order
    /// Whether the index holds whole values in ascending order, so that it can serve ORDER BY these columns.
    bool isOrdered = true;

    /// Empty when there is none. Blocks.
    static PrimaryKey load(MySQLClient &client, const QString &schema, const QString &table);
};

} // namespace tovra
