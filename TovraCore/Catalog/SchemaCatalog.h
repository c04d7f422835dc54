#pragma once

#include "TovraCore/Catalog/TableInfo.h"

#include <QMap>

#include <memory>
#include <span>

namespace tovra {

class MySQLClient;

/// What one server holds, as far as it has been loaded.
///
/// Copies share the tables, which never change, so a catalog is cheap to copy and to pass between threads. Pointers
/// and references that a lookup gives stay valid until that database is replaced in every copy.
/// A lookup takes the exact name, and ignores case only when nothing has that name.
class SchemaCatalog
{
public:
    /// A foreign key and the table that has it.
    struct Reference
    {
        const TableInfo *table = nullptr;
        const ForeignKey *key = nullptr;
    };

    /// A column and the table that has it.
    struct OwnedColumn
    {
        const TableInfo *table = nullptr;
        const ColumnInfo *column = nullptr;
    };

    QStringList schemas; ///< every database, the server's own included
    QString currentSchema;

    /// Reads the database names, and the tables of `schema` unless it is empty. Blocks and throws.
    static SchemaCatalog load(MySQLClient &client, const QString &schema);
    /// Reads one more database, or one again. Blocks and throws, and then leaves the catalog as it was.
    void loadTables(MySQLClient &client, const QString &schema);

    void setTables(const QString &schema, std::vector<TableInfo> tables);
    /// Takes over the databases that `other` has loaded, such as one that a worker read into an empty catalog.
    void mergeTables(const SchemaCatalog &other);
    void removeTables(const QString &schema);

    bool isLoaded(const QString &schema) const;
    QStringList loadedSchemas() const { return m_databases.keys(); }

    /// In the server's order; empty when not loaded. Without `schema`, those of the current database.
    const std::vector<TableInfo> &tables(const std::optional<QString> &schema = std::nullopt) const;
    /// Null when there is none.
    const TableInfo *table(const QString &name, const std::optional<QString> &schema = std::nullopt) const;
    /// The first key, by name, that the column is part of; null when there is none.
    const ForeignKey *foreignKey(const QString &schema, const QString &table, const QString &column) const;
    /// The keys in all loaded databases that point at the table, by table name and then by key name.
    std::vector<Reference> referencing(const QString &schema, const QString &table) const;
    /// The columns of that name, ignoring case, in the current database, by table name.
    std::span<const OwnedColumn> columnsNamed(const QString &name) const;

    static const QStringList &systemSchemas();
    /// `schemas` without those.
    QStringList userSchemas() const;

private:
    struct Database;

    QString resolvedSchema(const QString &schema) const;
    const Database *database(const std::optional<QString> &schema) const;

    QMap<QString, std::shared_ptr<const Database>> m_databases;
};

} // namespace tovra
