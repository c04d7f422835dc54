#include "TovraCore/Schema/ColumnDef.h"

#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

#include <QRegularExpression>

namespace tovra {

namespace {

QString defaultClause(const ColumnDef &column)
{
    const auto &[kind, text] = column.defaultValue;
    if (kind == ColumnDefault::Kind::value)
        return " DEFAULT " + SQL::literal(text);
    if (kind != ColumnDefault::Kind::expression)
        return column.nullable && !column.autoIncrement ? " DEFAULT NULL" : "";

    // In parentheses, MySQL would keep such a literal as an expression.
    static const QRegularExpression bytes(R"(\A(0x[[:xdigit:]]+|[bxBX]'[[:xdigit:]]*')\z)");
    const TypeFamily family = typeFamily(column.type);
    const bool isLiteral = (family == TypeFamily::bit || family == TypeFamily::binary) && text.contains(bytes);
    return " DEFAULT " + (isLiteral ? text : ColumnDef::wrapDefaultExpression(text));
}

QString ordinaryClauses(const ColumnDef &column)
{
    QString sql = (column.nullable ? " NULL" : " NOT NULL") + defaultClause(column);
    if (!column.onUpdate.isEmpty())
        sql += " ON UPDATE " + column.onUpdate;
    return column.autoIncrement ? sql + " AUTO_INCREMENT" : sql;
}

QString generatedClauses(const ColumnDef &column, const ServerFlavor &flavor)
{
    if (column.generated == "ROW START" || column.generated == "ROW END")
        return " GENERATED ALWAYS AS " + column.generated;
    const QString sql = " GENERATED ALWAYS AS (" + column.generated + ") " + (column.stored ? "STORED" : "VIRTUAL");
    return column.nullable || flavor.isMariaDB ? sql : sql + " NOT NULL";
}

QString renamedCheck(const ColumnDef &column)
{
    const QString oldName = SQL::ident(column.originalName.value_or(column.name));
    QString condition;
    for (const SQLToken &token : SQLLexer::tokens(column.check, true))
        condition += token.text == oldName ? SQL::ident(column.name) : token.text;
    return condition;
}

} // namespace

QString ColumnDef::definition(const ServerFlavor &flavor) const
{
    QString sql = SQL::ident(name) + ' ' + type;
    if (!collation.isEmpty() && (holdsText() || typeFamily(type) == TypeFamily::other))
        sql += " COLLATE " + collation;
    sql += generated.isEmpty() ? ordinaryClauses(*this) : generatedClauses(*this, flavor);
    if (!attributes.isEmpty())
        sql += ' ' + attributes;
    if (!comment.isEmpty())
        sql += " COMMENT " + SQL::literal(comment);
    if (!check.isEmpty())
        sql += " CHECK (" + renamedCheck(*this) + ')';
    return sql;
}

bool ColumnDef::holdsText() const
{
    const TypeFamily family = typeFamily(type);
    return family == TypeFamily::string || family == TypeFamily::text || family == TypeFamily::choice;
}

bool ColumnDef::isGenerated() const
{
    // A system-versioned table's period columns are written by the server, but hold what it wrote.
    return !generated.isEmpty() && generated != "ROW START" && generated != "ROW END";
}

QStringList ColumnDef::commonTypes()
{
    return {"int",       "bigint", "int unsigned", "bigint unsigned", "tinyint(1)",    "smallint", "decimal(10,2)",
            "double",    "float",  "varchar(255)", "varchar(64)",     "char(36)",      "text",     "mediumtext",
            "longtext",  "json",   "blob",         "longblob",        "date",          "datetime", "datetime(3)",
            "timestamp", "time",   "year",         "binary(16)",      "enum('a','b')", "boolean"};
}

QString ColumnDef::wrapDefaultExpression(const QString &expression)
{
    static const QRegularExpression bare(R"((?i)\A(\(|[ \t]*(CURRENT_TIMESTAMP|NOW\(|LOCALTIMESTAMP|CURRENT_DATE)))");
    return expression.contains(bare) ? expression : '(' + expression + ')';
}

} // namespace tovra
