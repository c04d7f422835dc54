#include "TovraCore/Completion/JoinSuggestions.h"

#include "TovraCore/Completion/Vocabulary.h"
#include "TovraCore/SQL/Words.h"

#include <QRegularExpression>
#include <QSet>

namespace tovra::completion {

namespace {

constexpr size_t maxJoins = 40;
constexpr size_t maxLeftJoins = 10;
constexpr qint64 leftJoinPenalty = 30;

/// Too common to suggest a join by their name alone.
const SQL::WordSet genericColumns("ID CREATED_AT UPDATED_AT DELETED_AT LAST_UPDATE CREATED UPDATED MODIFIED NAME TITLE "
                                  "STATUS TYPE DESCRIPTION NOTES NOTE POSITION SORT_ORDER VERSION");

/// Each value is the rule's score.
enum class Rule { foreignKey = 60, referencedBy = 55, idSuffix = 40, idColumn = 35, sameName = 10 };

/// A possible join.
struct Lead
{
    Rule rule;
    const TableInfo *table;
    const TableRef *base;
    const ForeignKey *key = nullptr;    ///< for the first two rules
    const ColumnInfo *column = nullptr; ///< for the others
};

QString singular(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(u"ies"))
        return lower.chopped(3) + u'y';
    if (lower.endsWith(u"ses") || lower.endsWith(u"xes"))
        return lower.chopped(2);
    return lower.endsWith(u's') && !lower.endsWith(u"ss") ? lower.chopped(1) : lower;
}

/// The tables of the current database that a column such as category_id could point at.
std::vector<const TableInfo *> targetsOf(const ColumnInfo &column, const SchemaCatalog &catalog)
{
    std::vector<const TableInfo *> targets;
    if (!column.name.endsWith(u"_id", Qt::CaseInsensitive) || column.name.size() == 3)
        return targets;
    const QString stem = column.name.chopped(3).toLower();
    for (const QString &name : {stem, QString(stem + "s"), QString(stem + "es"), QString(stem.chopped(1) + "ies")}) {
        const TableInfo *table = catalog.table(name);
        if (table && singular(name) == stem && table->column(u"id"))
            targets.push_back(table);
    }
    return targets;
}

void addLeads(std::vector<Lead> &leads, const TableRef &ref, const TableInfo &base, const SchemaCatalog &catalog)
{
    const auto add = [&](Rule rule, const TableInfo *table, const ForeignKey *key, const ColumnInfo *column) {
        if (table && !table->isView)
            leads.push_back({rule, table, &ref, key, column});
    };
    // The catalog lists by table name, which is how equal leads rank, so those beyond the first few can't make it.
    const auto addNamed = [&](Rule rule, const QString &name) {
        const size_t limit = leads.size() + maxJoins;
        for (const auto &[table, column] : catalog.columnsNamed(name)) {
            if (leads.size() == limit)
                break;
            add(rule, table == &base ? nullptr : table, nullptr, column);
        }
    };
    for (const ForeignKey &key : base.foreignKeys)
        add(Rule::foreignKey, catalog.table(key.refTable, key.refSchema.isEmpty() ? ref.schema : key.refSchema), &key,
            nullptr);
    const size_t limit = leads.size() + maxJoins;
    for (const auto &[table, key] : catalog.referencing(base.schema, base.name)) {
        if (leads.size() < limit && table->schema == catalog.currentSchema)
            add(Rule::referencedBy, table, key, nullptr);
    }
    if (base.column(u"id"))
        addNamed(Rule::idColumn, singular(base.name) + "_id");
    for (const ColumnInfo &column : base.columns) {
        for (const TableInfo *table : targetsOf(column, catalog))
            add(Rule::idSuffix, table, nullptr, &column);
        if (!genericColumns.contains(column.name))
            addNamed(Rule::sameName, column.name);
    }
}

bool ranksBefore(const Lead &one, const Lead &other)
{
    return one.rule != other.rule ? one.rule > other.rule : one.table->name < other.table->name;
}

struct Link
{
    QStringList columns; ///< of the table to join
    QStringList baseColumns;
    QString reason;
};

Link linkOf(const Lead &lead)
{
    const QString &table = lead.table->name;
    if (lead.rule == Rule::foreignKey)
        return {lead.key->refColumns, lead.key->columns, "foreign key"};
    if (lead.rule == Rule::referencedBy)
        return {lead.key->columns, lead.key->refColumns, "referenced by " + table};
    const QString &column = lead.column->name;
    if (lead.rule == Rule::idSuffix)
        return {{"id"}, {column}, column + " → " + table + ".id"};
    if (lead.rule == Rule::idColumn)
        return {{column}, {"id"}, table + "." + column + " → id"};
    return {{column}, {column}, "same column name"};
}

/// The table's initials, made unique and fit to stand without quotes.
QString makeAlias(const QString &table, QSet<QString> &used)
{
    static const QRegularExpression separator("[_-]");
    const QStringList parts = table.split(separator, Qt::SkipEmptyParts);
    QString base;
    for (const QString &part : parts.size() < 2 ? QStringList{table} : parts)
        base += part.left(1).toLower();
    if (isReserved(base))
        base += u'1';
    if (quote(base) != base)
        base = "t";

    QString alias = base;
    for (int number = 2; used.contains(alias); ++number)
        alias = base + QString::number(number);
    used.insert(alias);
    return alias;
}

Completion itemOf(const Lead &lead, const Link &link, const QString &alias, const SchemaCatalog &catalog)
{
    QStringList equalities;
    for (qsizetype i = 0; i < std::min(link.columns.size(), link.baseColumns.size()); ++i) {
        equalities << alias + u'.' + quote(link.columns[i]) + " = " + quote(lead.base->referenceName()) + u'.'
                          + quote(link.baseColumns[i]);
    }
    const QString rest = u' ' + alias + " ON " + equalities.join(" AND ");
    const QString schema = lead.table->schema == catalog.currentSchema ? QString() : quote(lead.table->schema) + u'.';
    return {lead.table->name + rest, schema + quote(lead.table->name) + rest, Completion::Kind::join, link.reason,
            qint64(lead.rule)};
}

/// The best joins, in order. Only they get an alias, so that the best get the shortest.
std::vector<Completion> joinCandidates(const SchemaCatalog &catalog, const std::vector<TableRef> &refs)
{
    std::vector<Lead> leads;
    QSet<QString> usedAliases;
    for (const TableRef &ref : refs) {
        usedAliases.insert(ref.referenceName().toLower());
        if (const TableInfo *base = catalog.table(ref.name, ref.schema))
            addLeads(leads, ref, *base, catalog);
    }

    std::vector<Completion> items;
    QSet<QString> seen;
    std::ranges::stable_sort(leads, ranksBefore);
    for (const Lead &lead : leads) {
        if (items.size() == maxJoins)
            break;
        const Link link = linkOf(lead);
        const QString condition = itemOf(lead, link, {}, catalog).insert.toLower();
        if (!seen.contains(condition)) {
            seen.insert(condition);
            items.push_back(itemOf(lead, link, makeAlias(lead.table->name, usedAliases), catalog));
        }
    }
    return items;
}

Completion behind(const QString &keyword, Completion item, qint64 priority)
{
    item.label.prepend(keyword);
    item.insert.prepend(keyword);
    item.score += priority;
    return item;
}

} // namespace

std::vector<Completion> joins(const SchemaCatalog &catalog, const std::vector<TableRef> &refs, qint64 priority)
{
    std::vector<Completion> items = joinCandidates(catalog, refs);
    for (Completion &item : items)
        item.score += priority;
    return items;
}

std::vector<Completion> joinClauses(const SchemaCatalog &catalog, const std::vector<TableRef> &refs, qint64 priority)
{
    const std::vector<Completion> candidates = joinCandidates(catalog, refs);
    std::vector<Completion> items;
    for (size_t i = 0; i < candidates.size(); ++i) {
        items.push_back(behind("JOIN ", candidates[i], priority));
        if (i < maxLeftJoins && candidates[i].score > qint64(Rule::sameName))
            items.push_back(behind("LEFT JOIN ", candidates[i], priority - leftJoinPenalty));
    }
    return items;
}

} // namespace tovra::completion
