#include "TovraCore/Analysis/PlanAnalyzer.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/TokenList.h"
#include "TovraCore/SQL/Words.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QRegularExpression>

namespace tovra::PlanAnalyzer {

namespace {

constexpr qsizetype maxIndexColumns = 3;
constexpr qsizetype maxNameLength = 64;

const SQL::WordSet stopWords("WHERE ON USING JOIN LEFT RIGHT INNER OUTER CROSS STRAIGHT_JOIN NATURAL GROUP ORDER LIMIT "
                             "HAVING UNION SET FOR WINDOW USE FORCE IGNORE PARTITION");

/// Reads the table at `index` and its alias into the map, and returns the index after them.
qsizetype readTable(const SQL::TokenList &tokens, qsizetype index, const QString &defaultSchema,
                    QHash<QString, TableName> &map)
{
    TableName name{defaultSchema, tokens[index++].identifier()};
    if (tokens[index].isSymbol('.') && tokens[index + 1].isName()) {
        name = {name.table, tokens[index + 1].identifier()};
        index += 2;
    }
    if (SQL::isKeyword(tokens[index].text, "AS"))
        ++index;
    const bool hasAlias = tokens[index].isName() && !stopWords.contains(tokens[index].text);
    map[(hasAlias ? tokens[index++].identifier() : name.table).toLower()] = name;
    if (!map.contains(name.table.toLower()))
        map[name.table.toLower()] = name;
    return index;
}

std::optional<IndexAdvice> adviceFor(const PlanNode &node, const QHash<QString, TableName> &tables,
                                     const SchemaCatalog *catalog)
{
    const bool scans = (node.accessType == "ALL" || node.accessType == "index") && node.rowsExamined >= scanThreshold;
    if (!scans || !node.alias || !node.condition || !tables.contains(node.alias->toLower()))
        return std::nullopt;
    const auto [schema, table] = tables[node.alias->toLower()];
    const auto [equal, range] = filteredColumns(*node.condition, *node.alias);
    const QStringList columns = (equal + range).mid(0, maxIndexColumns);
    if (columns.isEmpty())
        return std::nullopt;
    if (const TableInfo *known = catalog ? catalog->table(table, schema) : nullptr) {
        const ColumnInfo *first = known->column(columns.front());
        if (known->isView || (first && !first->key.isEmpty()))
            return std::nullopt;
    }
    const QString name = firstCharacters("idx_" + table + "_" + columns.join(u'_'), maxNameLength);
    return IndexAdvice{table, schema, columns,
                       table + " is read in full (" + groupedRows(*node.rowsExamined) + " rows) to filter on "
                           + columns.join(", ") + ".",
                       "CREATE INDEX " + SQL::ident(name) + " ON " + SQL::qualified(schema, table) + " ("
                           + SQL::identList(columns) + ")"};
}

std::optional<double> measureShare(const IndexAdvice &advice, MySQLClient &client, qint64 sample)
{
    const QString column = SQL::ident(advice.columns.front());
    try {
        const auto rows =
            client.strings("SELECT COUNT(*), COUNT(DISTINCT " + column + ") FROM (SELECT " + column + " FROM "
                           + SQL::qualified(advice.schema, advice.table) + " LIMIT " + QString::number(sample) + ") t");
        if (!rows.empty() && rows[0][0].value_or("").toDouble() > 0)
            return 1 / std::max(1.0, rows[0][1].value_or("").toDouble());
    } catch (const ServerError &) {
        // The advice is still worth giving without the figure.
    }
    return std::nullopt;
}

} // namespace

QHash<QString, TableName> aliasMap(const QString &sql, const QString &defaultSchema)
{
    QHash<QString, TableName> map;
    const SQL::TokenList tokens(sql);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        bool listsTables = SQL::isOneOf(tokens[i].text, {"FROM", "JOIN", "UPDATE", "INTO"});
        for (qsizetype item = i + 1; listsTables && tokens[item].isName(); ++item) {
            item = readTable(tokens, item, defaultSchema, map);
            listsTables = tokens[item].isSymbol(',');
        }
    }
    return map;
}

FilteredColumns filteredColumns(const QString &condition, const QString &alias)
{
    constexpr auto anyCase = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression equality(R"(^\s*(?:=|<=>|in\b|is null))", anyCase);
    static const QRegularExpression range(R"(^\s*(?:>|<(?!>)|between\b|like\s*'[^%]))", anyCase);

    // MySQL prints `shop`.`t`.`a`, MariaDB t.a.
    FilteredColumns columns;
    const SQL::TokenList tokens(condition);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SQLScanner::Token column = tokens[i + 2];
        if (!tokens[i].isName() || !tokens[i + 1].isSymbol('.') || !column.isName()
            || tokens[i].identifier().compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        const QString following = condition.mid(column.end(), 16);
        if (following.contains(equality))
            columns.equal << column.identifier();
        else if (following.contains(range))
            columns.range << column.identifier();
    }
    columns.equal.removeDuplicates();
    columns.range.removeDuplicates();
    columns.range.removeIf([&](const QString &name) { return columns.equal.contains(name); });
    return columns;
}

std::vector<IndexAdvice> advise(const PlanNode &root, const QString &sql, const QString &defaultSchema,
                                const SchemaCatalog *catalog)
{
    const QHash<QString, TableName> tables = aliasMap(sql, defaultSchema);
    std::vector<IndexAdvice> list;
    for (const PlanNode *node : root.flattened()) {
        const auto advice = adviceFor(*node, tables, catalog);
        if (advice && std::ranges::find(list, advice->sql, &IndexAdvice::sql) == list.end())
            list.push_back(*advice);
    }
    return list;
}

std::vector<IndexAdvice> refine(std::vector<IndexAdvice> advice, MySQLClient &client, qint64 sample)
{
    for (IndexAdvice &each : advice) {
        each.matchShare = measureShare(each, client, sample);
        if (each.matchShare) {
            const QString percent = *each.matchShare < 0.001 ? "<0.1" : QString::number(*each.matchShare * 100, 'f', 1);
            each.reason += " Each value matches about " + percent + "% of rows, so an index narrows it well.";
        }
    }
    std::erase_if(advice, [](const IndexAdvice &each) { return each.matchShare > maxMatchShare; });
    return advice;
}

} // namespace tovra::PlanAnalyzer
