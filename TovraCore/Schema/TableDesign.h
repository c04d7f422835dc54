#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Schema/ColumnDef.h"

#include <QMap>

namespace tovra {

class MySQLClient;
struct InformationSchemaRows;

struct IndexDef
{
    enum class Kind { primary, unique, index, fulltext, spatial };

    QUuid id = QUuid::createUuid();
    std::optional<QString> originalName;
    QString name;
    Kind kind = Kind::index;
    QStringList columns;

    // What the designer doesn't edit.
    QMap<QString, QString> columnSuffixes;    ///< by column name: "(10) DESC"
    QMap<qsizetype, QString> expressionParts; ///< by position among all parts
    QString options;                          ///< such as "COMMENT 'x' INVISIBLE"

    /// What stands between the parentheses.
    QString columnList() const;
    QString definition() const;

    bool operator==(const IndexDef &) const = default;
};

constexpr auto enumCases(IndexDef::Kind)
{
    using enum IndexDef::Kind;
    return std::to_array<EnumCase<IndexDef::Kind>>(
        {{primary, "PRIMARY"}, {unique, "UNIQUE"}, {index, "INDEX"}, {fulltext, "FULLTEXT"}, {spatial, "SPATIAL"}});
}

struct ForeignKeyDef
{
    QUuid id = QUuid::createUuid();
    std::optional<QString> originalName;
    QString name;
    QStringList columns;
    QString refSchema; ///< empty for the table's own database
    QString refTable;
    QStringList refColumns;
    QString onDelete = "RESTRICT";
    QString onUpdate = "RESTRICT";

    static QStringList actions() { return {"RESTRICT", "CASCADE", "SET NULL", "NO ACTION"}; }

    QString definition() const;
    /// Whether both make the same constraint.
    bool sameShape(const ForeignKeyDef &other) const;

    bool operator==(const ForeignKeyDef &) const = default;
};

/// A CHECK of the whole table.
struct CheckDef
{
    QString name;
    QString condition;
    bool enforced = true;

    QString definition() const;
    bool operator==(const CheckDef &) const = default;
};

/// The editable description of one table. Everything in it keeps the name it has on the server, which tells a rename
/// from an addition.
struct TableDesign
{
    QString schema;
    std::optional<QString> originalName;
    QString name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    std::vector<ForeignKeyDef> foreignKeys;
    QString engine = "InnoDB";
    QString charset = "utf8mb4";
    QString collation; ///< empty for the character set's default
    QString comment;

    // What the designer doesn't edit.
    std::vector<CheckDef> checks;
    bool systemVersioned = false;
    ServerFlavor flavor; ///< of the server that the statements are for

    /// What a new table starts from.
    static TableDesign starter(const QString &schema, const ServerFlavor &flavor = {});

    /// A table that doesn't exist has no columns. Blocks.
    static TableDesign load(MySQLClient &client, const QString &schema, const QString &table);
    /// Every table of the database, without the views. Blocks.
    static QMap<QString, TableDesign> loadAll(MySQLClient &client, const QString &schema);
    /// The tables that the rows describe, asking the client for what information_schema hides. Blocks.
    static QMap<QString, TableDesign> loadAll(MySQLClient &client, const InformationSchemaRows &rows,
                                              const QString &schema);

    QString options() const;

    // These two throw an Error rather than write a column's `unreadable` text back.

    QString createSQL() const;
    /// The statements, in order, that turn the table from `old` into this. None when nothing differs.
    QStringList alterSQL(const TableDesign &old) const;

    bool operator==(const TableDesign &) const = default;
};

} // namespace tovra
