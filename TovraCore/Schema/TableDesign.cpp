#include "TovraCore/Schema/TableDesign.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra {

QString IndexDef::columnList() const
{
    const bool takesSuffixes = kind != Kind::fulltext && kind != Kind::spatial;
    QStringList parts;
    for (const QString &column : columns)
        parts << SQL::ident(column) + (takesSuffixes ? columnSuffixes.value(column) : QString());
    for (const auto &[position, expression] : expressionParts.asKeyValueRange())
        parts.insert(std::min(position, parts.size()), expression);
    return parts.join(", ");
}

QString IndexDef::definition() const
{
    QString sql = kind == Kind::index ? "KEY " : rawValue(kind) + " KEY ";
    if (kind != Kind::primary)
        sql += SQL::ident(name) + ' ';
    sql += '(' + columnList() + ')';
    return options.isEmpty() ? sql : sql + ' ' + options;
}

namespace {

/// RESTRICT and NO ACTION both refuse at once, and are what a key without the clause does: the server stores one
/// or the other by its own choice, so they are written as no clause and compare equal.
QString referentialAction(const QString &action)
{
    const QString upper = action.trimmed().toUpper();
    return upper == "RESTRICT" || upper == "NO ACTION" ? QString() : upper;
}

} // namespace

QString ForeignKeyDef::definition() const
{
    QString sql = "CONSTRAINT " + SQL::ident(name) + " FOREIGN KEY (" + SQL::identList(columns) + ") REFERENCES "
                  + SQL::qualified(refSchema, refTable) + " (" + SQL::identList(refColumns) + ')';
    if (const QString action = referentialAction(onDelete); !action.isEmpty())
        sql += " ON DELETE " + action;
    if (const QString action = referentialAction(onUpdate); !action.isEmpty())
        sql += " ON UPDATE " + action;
    return sql;
}

bool ForeignKeyDef::sameShape(const ForeignKeyDef &other) const
{
    const bool sameSchema =
        refSchema.isEmpty() || other.refSchema.isEmpty() || refSchema.toLower() == other.refSchema.toLower();
    return name == other.name && columns == other.columns && sameSchema
           && refTable.toLower() == other.refTable.toLower() && refColumns == other.refColumns
           && referentialAction(onDelete) == referentialAction(other.onDelete)
           && referentialAction(onUpdate) == referentialAction(other.onUpdate);
}

QString CheckDef::definition() const
{
    return "CONSTRAINT " + SQL::ident(name) + " CHECK (" + condition + (enforced ? ")" : ") NOT ENFORCED");
}

TableDesign TableDesign::starter(const QString &schema, const ServerFlavor &flavor)
{
    const ColumnDefault now{ColumnDefault::Kind::expression, "CURRENT_TIMESTAMP"};
    TableDesign design{.schema = schema, .name = "new_table", .flavor = flavor};
    design.columns = {
        {.name = "id", .type = "bigint unsigned", .nullable = false, .autoIncrement = true},
        {.name = "created_at", .type = "timestamp", .nullable = false, .defaultValue = now},
        {.name = "updated_at", .type = "timestamp", .nullable = false, .defaultValue = now, .onUpdate = now.text},
    };
    design.indexes = {{.name = "PRIMARY", .kind = IndexDef::Kind::primary, .columns = {"id"}}};
    return design;
}

QString TableDesign::options() const
{
    QString sql = "ENGINE=" + engine + " DEFAULT CHARSET=" + charset;
    if (!collation.isEmpty())
        sql += " COLLATE=" + collation;
    if (!comment.isEmpty())
        sql += " COMMENT=" + SQL::literal(comment);
    return systemVersioned ? sql + " WITH SYSTEM VERSIONING" : sql;
}

} // namespace tovra
