#include "TovraCore/Completion/SmartItems.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Completion/Vocabulary.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Words.h"

namespace tovra::completion {

namespace {

using Kind = Completion::Kind;

constexpr struct
{
    const char *label;
    const char *insert;
    const char *description;
} aggregateTemplates[] = {
    {"COUNT(*)", "COUNT(*)", "number of rows"},
    {"COUNT(DISTINCT …)", "COUNT(DISTINCT ", "distinct values"},
    {"SUM(…)", "SUM(", "total"},
    {"AVG(…)", "AVG(", "average"},
    {"MIN(…)", "MIN(", "smallest"},
    {"MAX(…)", "MAX(", "largest"},
    {"GROUP_CONCAT(… SEPARATOR ', ')", "GROUP_CONCAT(", "join values into a string"},
};

std::vector<Completion> selectListItems(const std::vector<ResolvedRef> &referenced)
{
    std::vector<Completion> items;
    for (const auto &[name, table] : referenced) {
        const QString prefix = referenced.size() > 1 ? quote(name) + u'.' : QString();
        QStringList columns;
        for (const ColumnInfo &column : table->columns)
            columns << prefix + quote(column.name);
        if (!columns.isEmpty())
            items.push_back(
                {"all columns of " + name, columns.join(", "), Kind::snippet, counted(columns.size(), "column"), 870});
    }
    for (const auto &row : aggregateTemplates)
        items.push_back({row.label, row.insert, Kind::function, QString("aggregate · ") + row.description, 560});
    return items;
}

std::vector<Completion> groupingItems(const std::vector<SelectItem> &selected)
{
    std::vector<Completion> items;
    QStringList plain;
    for (const SelectItem &item : selected) {
        if (!item.aggregate && item.expression != u'*')
            plain << item.expression;
        if (item.alias)
            items.push_back({*item.alias, quote(*item.alias), Kind::column, "SELECT alias", 940});
    }
    if (!plain.isEmpty())
        items.push_back({plain.join(", "), plain.join(", "), Kind::snippet, "non-aggregated SELECT columns", 980});
    return items;
}

std::vector<Completion> resultItems(const std::vector<SelectItem> &selected, bool withUnnamedAggregates)
{
    std::vector<Completion> items;
    for (const SelectItem &item : selected) {
        if (item.alias)
            items.push_back({*item.alias, quote(*item.alias), Kind::column,
                             item.aggregate ? "aggregate alias" : "SELECT alias", 950});
        else if (item.aggregate && withUnnamedAggregates)
            items.push_back({item.expression, item.expression, Kind::function, "from SELECT", 930});
    }
    return items;
}

/// The index of what stands before the comparison or the IN list that the tokens end in; negative when there is none.
qsizetype comparedIndex(const SQL::TokenList &tokens)
{
    if (SQL::isOneOf(tokens.last().text, {"(", ","})) {
        qsizetype index = tokens.size() - 1;
        while (index >= 0 && !SQL::isOneOf(tokens[index].text, {"IN", ")"}))
            --index;
        return tokens[index].isSymbol(')') ? -1 : index - 1;
    }
    for (const std::string_view comparison : {"<=>", "<>", "!=", "="}) {
        const qsizetype start = tokens.size() - std::ssize(comparison);
        qsizetype index = start;
        if (std::ranges::all_of(comparison, [&](char symbol) { return tokens[index++].isSymbol(symbol); }))
            return start - 1;
    }
    return -1;
}

std::vector<Completion> valuesOf(const ColumnInfo &column)
{
    std::vector<Completion> items;
    for (const auto &token : SQL::TokenList(column.type)) {
        if (token.kind != SQLToken::Kind::string)
            continue;
        const QString value = SQL::unquoted(token.text);
        items.push_back({u'\'' + value + u'\'', SQL::literal(value), Kind::keyword, column.name + " value",
                         990 - std::ssize(items)});
    }
    return items;
}

} // namespace

std::vector<Completion> smartItems(const QString &clause, const SQL::TokenList &statement,
                                   const std::vector<ResolvedRef> &referenced)
{
    if (clause == u"SELECT")
        return selectListItems(referenced);
    if (clause == u"GROUP BY")
        return groupingItems(selectItems(statement));
    if (clause == u"ORDER BY" || clause == u"HAVING")
        return resultItems(selectItems(statement), clause == u"ORDER BY");
    return {};
}

std::vector<Completion> enumValues(const SQL::TokenList &previous, const std::vector<ResolvedRef> &referenced)
{
    const qsizetype index = comparedIndex(previous);
    if (!previous[index].isName())
        return {};
    const bool isQualified = previous[index - 1].isSymbol('.');
    for (const auto &[name, table] : referenced) {
        if (isQualified && previous[index - 2].identifier().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const ColumnInfo *column = table->column(previous[index].identifier());
        if (column && SQL::isOneOf(column->type.section(u'(', 0, 0), {"ENUM", "SET"}))
            return valuesOf(*column);
    }
    return {};
}

std::optional<Completion> insertTemplate(const TableInfo &table)
{
    QStringList names;
    QStringList quoted;
    for (const ColumnInfo &column : table.columns) {
        if (!column.extra.contains(u"auto_increment", Qt::CaseInsensitive)
            && !column.extra.contains(u"GENERATED", Qt::CaseInsensitive)) {
            names << column.name;
            quoted << quote(column.name);
        }
    }
    if (names.isEmpty())
        return std::nullopt;
    return Completion{"(" + names.join(", ") + ") VALUES (…)", "(" + quoted.join(", ") + ") VALUES (", Kind::snippet,
                      "all insertable columns", 990};
}

} // namespace tovra::completion
