#include "TovraCore/Schema/InformationSchemaRows.h"

#include "TovraCore/Base/FindBy.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QRegularExpression>

namespace tovra {

namespace {

/// One row of a result, read by column name. A name is found among the few columns without making a string of it,
/// since tens of thousands of rows are read by a dozen names each.
struct Record
{
    const QueryResult &result;
    const QStringList &names; ///< in capitals
    qsizetype row;

    std::optional<QString> optional(const char *name) const
    {
        const qsizetype column = names.indexOf(QLatin1StringView(name));
        return column >= 0 ? result.text(row, column) : std::nullopt;
    }
    QString operator[](const char *name) const { return optional(name).value_or(QString()); }
};

void forEachRecord(const QueryResult &result, const std::function<void(const Record &)> &visit)
{
    QStringList names;
    for (const QString &name : result.columnNames())
        names << name.toUpper();
    for (qsizetype row = 0; row < result.rowCount(); ++row)
        visit({result, names, row});
}

/// MySQL escapes the quotes of every stored expression as it does those of a default.
QString expressionText(const QString &reported, const ServerFlavor &flavor)
{
    return flavor.isMariaDB ? reported : ColumnDefault::decode({reported, {}, "DEFAULT_GENERATED"}, flavor).text;
}

TableDesign tableFrom(const Record &row, const QString &schema, const ServerFlavor &flavor)
{
    TableDesign design{
        .schema = schema, .originalName = row["TABLE_NAME"], .name = row["TABLE_NAME"], .flavor = flavor};
    design.engine = row.optional("ENGINE").value_or(design.engine);
    design.collation = row["TABLE_COLLATION"];
    if (!design.collation.isEmpty())
        design.charset = design.collation.section('_', 0, 0);
    design.comment = row["TABLE_COMMENT"];
    design.systemVersioned = row["TABLE_TYPE"] == "SYSTEM VERSIONED";
    return design;
}

void addColumn(TableDesign &design, const Record &row)
{
    static const QRegularExpression onUpdate("ON UPDATE ([^ ,]+)");
    const QString extra = row["EXTRA"].toUpper();
    const bool nullable = row["IS_NULLABLE"] == "YES";
    QStringList attributes;
    if (const auto system = row.optional("SRS_ID"))
        attributes << "SRID " + *system;
    for (const char *attribute : {"INVISIBLE", "WITHOUT SYSTEM VERSIONING"}) {
        if (extra.contains(attribute))
            attributes << attribute;
    }
    design.columns.push_back({
        .originalName = row["COLUMN_NAME"],
        .name = row["COLUMN_NAME"],
        .type = row["COLUMN_TYPE"],
        .nullable = nullable,
        .defaultValue =
            ColumnDefault::decode({row.optional("COLUMN_DEFAULT"), row["COLUMN_TYPE"], extra, nullable}, design.flavor),
        .autoIncrement = extra.contains("AUTO_INCREMENT"),
        .onUpdate = onUpdate.match(extra).captured(1),
        .comment = row["COLUMN_COMMENT"],
        .generated = expressionText(row["GENERATION_EXPRESSION"], design.flavor),
        .stored = extra.contains("STORED GENERATED"),
        .collation = row["COLLATION_NAME"] == design.collation ? QString() : row["COLLATION_NAME"],
        .attributes = attributes.join(' '),
    });
}

IndexDef indexFrom(const Record &row, const TableDesign &design)
{
    using enum IndexDef::Kind;
    const QString name = row["INDEX_NAME"], type = row["INDEX_TYPE"];
    IndexDef::Kind kind = row["NON_UNIQUE"] == "0" ? unique : index;
    if (name == "PRIMARY")
        kind = primary;
    else if (type == "FULLTEXT" || type == "SPATIAL")
        kind = type == "FULLTEXT" ? fulltext : spatial;

    QStringList options;
    if (type == (design.engine == "MEMORY" ? "BTREE" : "HASH"))
        options << "USING " + type;
    if (!row["INDEX_COMMENT"].isEmpty())
        options << "COMMENT " + SQL::literal(row["INDEX_COMMENT"]);
    if (row["IS_VISIBLE"] == "NO")
        options << "INVISIBLE";
    if (row["IGNORED"] == "YES")
        options << "IGNORED";
    return {.originalName = name, .name = name, .kind = kind, .options = options.join(' ')};
}

void addIndexPart(TableDesign &design, const Record &row)
{
    IndexDef *index = findBy(design.indexes, &IndexDef::name, row["INDEX_NAME"]);
    if (!index)
        index = &design.indexes.emplace_back(indexFrom(row, design));
    const QString direction = row["COLLATION"] == "D" ? " DESC" : "";
    if (const auto column = row.optional("COLUMN_NAME")) {
        index->columns << *column;
        const auto length = row.optional("SUB_PART");
        if (const QString suffix = (length ? '(' + *length + ')' : QString()) + direction; !suffix.isEmpty())
            index->columnSuffixes[*column] = suffix;
    } else {
        const qsizetype position = index->columns.size() + index->expressionParts.size();
        index->expressionParts[position] = '(' + expressionText(row["EXPRESSION"], design.flavor) + ')' + direction;
    }
}

void addKeyColumn(TableDesign &design, const Record &row)
{
    const QString name = row["CONSTRAINT_NAME"], schema = row["REFERENCED_TABLE_SCHEMA"];
    ForeignKeyDef *key = findBy(design.foreignKeys, &ForeignKeyDef::name, name);
    if (!key) {
        key = &design.foreignKeys.emplace_back(
            ForeignKeyDef{.originalName = name, .name = name, .onDelete = {}, .onUpdate = {}});
        key->refSchema = schema == design.schema ? QString() : schema;
        key->refTable = row["REFERENCED_TABLE_NAME"];
    }
    key->columns << row["COLUMN_NAME"];
    key->refColumns << row["REFERENCED_COLUMN_NAME"];
}

void addKeyRules(TableDesign &design, const Record &row)
{
    if (ForeignKeyDef *key = findBy(design.foreignKeys, &ForeignKeyDef::name, row["CONSTRAINT_NAME"])) {
        key->onDelete = row["DELETE_RULE"];
        key->onUpdate = row["UPDATE_RULE"];
    }
}

/// MariaDB names a column's CHECK after the column, but not again when the column is renamed.
ColumnDef *checkedColumn(TableDesign &design, const Record &row)
{
    if (!design.flavor.isMariaDB || row["LEVEL"] == "Table")
        return nullptr;
    ColumnDef *named = findBy(design.columns, &ColumnDef::name, row["CONSTRAINT_NAME"]);
    if (row["LEVEL"] != "Column" || (named && row["CHECK_CLAUSE"].contains(SQL::ident(named->name))))
        return named;
    for (const SQLToken &token : SQLLexer::tokens(row["CHECK_CLAUSE"])) {
        ColumnDef *mentioned = findBy(design.columns, &ColumnDef::name, token.identifier());
        if (token.kind == SQLToken::Kind::quotedIdent && mentioned && mentioned->check.isEmpty())
            return mentioned;
    }
    return named;
}

void addCheck(TableDesign &design, const Record &row)
{
    const QString condition = expressionText(row["CHECK_CLAUSE"], design.flavor);
    ColumnDef *column = checkedColumn(design, row);
    if (!column) {
        design.checks.push_back({row["CONSTRAINT_NAME"], condition, row["ENFORCED"] != "NO"});
        return;
    }
    const QString collation = column->collation.isEmpty() ? design.collation : column->collation;
    if (column->type == "longtext" && collation == "utf8mb4_bin"
        && condition == "json_valid(" + SQL::ident(column->name) + ')') {
        column->type = "json";
        column->collation.clear();
    } else {
        column->check = condition;
    }
}

} // namespace

InformationSchemaRows InformationSchemaRows::load(MySQLClient &client, const QString &schema,
                                                  const std::optional<QString> &table)
{
    InformationSchemaRows rows;
    for (const auto &read : reads(rows, schema, table, client.flavor()))
        read(client);
    return rows;
}

std::vector<std::function<void(MySQLClient &)>> InformationSchemaRows::reads(InformationSchemaRows &rows,
                                                                             const QString &schema,
                                                                             const std::optional<QString> &table,
                                                                             const ServerFlavor &flavor)
{
    // Each reads the one database, and the one table, by the columns by which the server finds them without
    // opening every table it has.
    const auto statement = [&](const QString &select, const QString &schemaColumn, const QString &rest = {}) {
        return "SELECT " + select + " WHERE " + schemaColumn + " = " + SQL::literal(schema)
               + (table ? " AND TABLE_NAME = " + SQL::literal(table) : QString()) + rest;
    };
    std::vector<std::pair<QueryResult InformationSchemaRows::*, QString>> selects{
        {&InformationSchemaRows::tables,
         statement("TABLE_NAME, TABLE_TYPE, ENGINE, TABLE_COLLATION, TABLE_COMMENT FROM information_schema.TABLES",
                   "TABLE_SCHEMA", table ? "" : " AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED')")},
        {&InformationSchemaRows::indexes,
         statement("* FROM information_schema.STATISTICS", "TABLE_SCHEMA",
                   " ORDER BY TABLE_NAME, INDEX_NAME = 'PRIMARY' DESC, INDEX_NAME, SEQ_IN_INDEX")},
        {&InformationSchemaRows::keyColumns,
         statement("* FROM information_schema.KEY_COLUMN_USAGE", "TABLE_SCHEMA",
                   " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION")},
        {&InformationSchemaRows::keyRules,
         statement("* FROM information_schema.REFERENTIAL_CONSTRAINTS", "CONSTRAINT_SCHEMA")},
        {&InformationSchemaRows::columns,
         statement("* FROM information_schema.COLUMNS", "TABLE_SCHEMA", " ORDER BY TABLE_NAME, ORDINAL_POSITION")},
    };
    if (flavor.isMariaDB && flavor.version >= QVersionNumber(10, 3, 10)) {
        selects.emplace_back(&InformationSchemaRows::checks,
                             statement("* FROM information_schema.CHECK_CONSTRAINTS", "CONSTRAINT_SCHEMA"));
    } else if (!flavor.isMariaDB && flavor.version >= QVersionNumber(8, 0, 16)) {
        selects.emplace_back(
            &InformationSchemaRows::checks,
            statement("TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE, ENFORCED FROM information_schema.TABLE_CONSTRAINTS "
                      "JOIN information_schema.CHECK_CONSTRAINTS USING (CONSTRAINT_SCHEMA, CONSTRAINT_NAME)",
                      "TABLE_SCHEMA",
                      " AND CONSTRAINT_SCHEMA = " + SQL::literal(schema)
                          + " AND CONSTRAINT_TYPE = 'CHECK' ORDER BY CONSTRAINT_NAME"));
    }
    // The server opens every table that each of them reads, so they are worth running at once.
    std::vector<std::function<void(MySQLClient &)>> reads;
    for (const auto &[field, select] : selects) {
        reads.push_back([&rows, field, select](MySQLClient &client) {
            rows.*field = client.query(select, std::numeric_limits<qsizetype>::max());
        });
    }
    return reads;
}

QMap<QString, TableDesign> InformationSchemaRows::build(const QString &schema, const ServerFlavor &flavor) const
{
    QMap<QString, TableDesign> designs;
    forEachRecord(tables, [&](const Record &row) { designs[row["TABLE_NAME"]] = tableFrom(row, schema, flavor); });
    const auto distribute = [&](const QueryResult &result, void (*add)(TableDesign &, const Record &)) {
        // The rows of a table mostly follow each other.
        auto design = designs.end();
        forEachRecord(result, [&](const Record &row) {
            if (const QString table = row["TABLE_NAME"]; design == designs.end() || design.key() != table)
                design = designs.find(table);
            if (design != designs.end())
                add(*design, row);
        });
    };
    distribute(columns, addColumn);
    distribute(indexes, addIndexPart);
    distribute(keyColumns, addKeyColumn);
    distribute(keyRules, addKeyRules);
    distribute(checks, addCheck);
    return designs;
}

} // namespace tovra
