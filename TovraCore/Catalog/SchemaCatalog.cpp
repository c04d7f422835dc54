#include "TovraCore/Catalog/SchemaCatalog.h"

#include <QHash>

namespace tovra {

struct SchemaCatalog::Database
{
    std::vector<TableInfo> tables;
    QHash<QString, const TableInfo *> byName;
    QHash<QString, const TableInfo *> byFoldedName;
    QHash<QString, std::vector<Reference>> byFoldedTarget;
    QHash<QString, std::vector<OwnedColumn>> byFoldedColumn;
};

void SchemaCatalog::setTables(const QString &schema, std::vector<TableInfo> tables)
{
    const auto database = std::make_shared<Database>();
    database->tables = std::move(tables);
    std::vector<const TableInfo *> sorted;
    for (const TableInfo &table : database->tables) {
        sorted.push_back(&table);
        database->byName.insert(table.name, &table);
        if (const TableInfo *&first = database->byFoldedName[table.name.toCaseFolded()]; !first)
            first = &table;
    }
    std::ranges::sort(sorted, {}, &TableInfo::name);
    for (const TableInfo *table : sorted) {
        for (const ForeignKey &key : table->foreignKeys)
            database->byFoldedTarget[key.refTable.toCaseFolded()].push_back({table, &key});
        for (const ColumnInfo &column : table->columns)
            database->byFoldedColumn[column.name.toCaseFolded()].push_back({table, &column});
    }
    m_databases.insert(schema, database);
}

void SchemaCatalog::mergeTables(const SchemaCatalog &other)
{
    m_databases.insert(other.m_databases);
}

void SchemaCatalog::removeTables(const QString &schema)
{
    m_databases.remove(schema);
}

bool SchemaCatalog::isLoaded(const QString &schema) const
{
    return database(schema) != nullptr;
}

QString SchemaCatalog::resolvedSchema(const QString &schema) const
{
    if (m_databases.contains(schema) || schemas.contains(schema))
        return schema;
    const auto found = std::find_if(m_databases.keyBegin(), m_databases.keyEnd(), [&](const QString &name) {
        return name.compare(schema, Qt::CaseInsensitive) == 0;
    });
    return found == m_databases.keyEnd() ? schema : *found;
}

const SchemaCatalog::Database *SchemaCatalog::database(const std::optional<QString> &schema) const
{
    const auto found = m_databases.find(resolvedSchema(schema.value_or(currentSchema)));
    return found == m_databases.end() ? nullptr : found->get();
}

const std::vector<TableInfo> &SchemaCatalog::tables(const std::optional<QString> &schema) const
{
    static const std::vector<TableInfo> none;
    const Database *loaded = database(schema);
    return loaded ? loaded->tables : none;
}

const TableInfo *SchemaCatalog::table(const QString &name, const std::optional<QString> &schema) const
{
    const Database *loaded = database(schema);
    if (!loaded)
        return nullptr;
    const TableInfo *exact = loaded->byName.value(name);
    return exact ? exact : loaded->byFoldedName.value(name.toCaseFolded());
}

const ForeignKey *SchemaCatalog::foreignKey(const QString &schema, const QString &table, const QString &column) const
{
    const TableInfo *owner = this->table(table, schema);
    if (!owner)
        return nullptr;
    const auto found = std::ranges::find_if(
        owner->foreignKeys, [&](const ForeignKey &key) { return key.columns.contains(column, Qt::CaseInsensitive); });
    return found == owner->foreignKeys.end() ? nullptr : &*found;
}

std::vector<SchemaCatalog::Reference> SchemaCatalog::referencing(const QString &schema, const QString &table) const
{
    const QString targetSchema = resolvedSchema(schema);
    const TableInfo *target = this->table(table, schema);
    const auto pointsAtTarget = [&](const Reference &reference) {
        const ForeignKey &key = *reference.key;
        return (key.refSchema == schema && key.refTable == table)
               || (resolvedSchema(key.refSchema) == targetSchema && this->table(key.refTable, targetSchema) == target);
    };
    const auto byNames = [](const Reference &each) { return std::tie(each.table->name, each.key->name); };

    std::vector<Reference> references;
    for (const auto &loaded : m_databases) {
        const qsizetype sortedCount = std::ssize(references);
        std::ranges::copy_if(loaded->byFoldedTarget.value(table.toCaseFolded()), std::back_inserter(references),
                             pointsAtTarget);
        std::ranges::inplace_merge(references, references.begin() + sortedCount, {}, byNames);
    }
    return references;
}

std::span<const SchemaCatalog::OwnedColumn> SchemaCatalog::columnsNamed(const QString &name) const
{
    const Database *loaded = database(std::nullopt);
    if (!loaded)
        return {};
    const auto found = loaded->byFoldedColumn.find(name.toCaseFolded());
    return found == loaded->byFoldedColumn.end() ? std::span<const OwnedColumn>() : *found;
}

const QStringList &SchemaCatalog::systemSchemas()
{
    static const QStringList names{"information_schema", "mysql", "performance_schema", "sys"};
    return names;
}

QStringList SchemaCatalog::userSchemas() const
{
    QStringList names = schemas;
    names.removeIf([](const QString &name) { return systemSchemas().contains(name); });
    return names;
}

} // namespace tovra
