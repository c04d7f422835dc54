#include "TovraCore/Analysis/PlanAnalyzer.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tovra::PlanAnalyzer {

namespace {

constexpr double indexScanThreshold = 10'000;

/// The operations that hold a further block, with MySQL's key and then MariaDB's.
constexpr std::pair<const char *, const char *> operations[] = {
    {"ordering_operation", "Sort"},
    {"filesort", "Sort"},
    {"grouping_operation", "Group"},
    {"duplicates_removal", "Distinct"},
    {"duplicate_removal", "Distinct"},
    {"windowing", "Window functions"},
    {"window_functions_computation", "Window functions"},
};

/// Where a member's children go among those of its node. A key that is not listed holds steps of the join.
constexpr std::pair<const char *, int> childRanks[] = {
    {"table", 0},
    {"block-nl-join", 0},
    {"range-checked-for-each-record", 0},
    {"read_sorted_file", 0},
    {"ordering_operation", 2},
    {"filesort", 2},
    {"grouping_operation", 2},
    {"duplicates_removal", 2},
    {"duplicate_removal", 2},
    {"windowing", 2},
    {"window_functions_computation", 2},
    {"union_result", 3},
    {"recursive_union", 3},
    {"optimized_away_subqueries", 4},
    {"attached_subqueries", 5},
    {"subqueries", 6},
    {"select_list_subqueries", 6},
    {"update_value_subqueries", 6},
    {"group_by_subqueries", 7},
    {"having_subqueries", 8},
    {"order_by_subqueries", 9},
};
constexpr int joinRank = 1;

/// The title of the blocks that a member holds, when it names one. Every list of subqueries holds "Subquery".
constexpr std::pair<const char *, const char *> holderTitles[] = {
    {"query_specifications", "Union part"},
    {"materialized_from_subquery", "Derived table"},
    {"materialized", "Derived table"},
};

template <typename Value, size_t size>
std::optional<Value> lookUp(const std::pair<const char *, Value> (&table)[size], const QString &key)
{
    for (const auto &[name, value] : table) {
        if (key == QLatin1StringView(name))
            return value;
    }
    return std::nullopt;
}

/// The key without the running number that `numberingSteps` put before it.
QString bareKey(const QString &key)
{
    return key.section(u':', -1);
}

/// The first member under `key`, numbered or not.
QJsonValue memberOf(const QJsonObject &object, const QString &key)
{
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (bareKey(member.key()) == key)
            return member.value();
    }
    return QJsonValue::Undefined;
}

int childRank(const QString &key)
{
    return lookUp(childRanks, key).value_or(joinRank);
}

/// The members in the order in which their children are listed: the plan's own order, which the running numbers
/// keep, within each rank.
std::vector<std::pair<QString, QJsonValue>> orderedMembers(const QJsonObject &object)
{
    std::vector<std::pair<QString, QJsonValue>> members;
    for (auto member = object.begin(); member != object.end(); ++member)
        members.emplace_back(member.key(), member.value());
    std::ranges::stable_sort(members, std::less(), [](const auto &member) { return childRank(bareKey(member.first)); });
    return members;
}

std::optional<double> number(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    return SQL::isDecimalNumber(value.toString().toUtf8()) ? std::optional(value.toString().toDouble()) : std::nullopt;
}

std::optional<double> firstNumber(std::initializer_list<QJsonValue> values)
{
    for (const QJsonValue &value : values) {
        if (const auto found = number(value))
            return found;
    }
    return std::nullopt;
}

std::optional<QString> text(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

/// MariaDB before 10.8 repeats a key for each table of a join. A running number before each keeps them all, in order.
QString numberingSteps(const QString &json)
{
    static const QRegularExpression step(
        R"re(^\s*"(?=(?:table|block-nl-join|range-checked-for-each-record|read_sorted_file)": \{))re");
    QStringList lines = json.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto match = step.match(lines[i]); match.hasMatch())
            lines[i].insert(match.capturedEnd(), QString::number(i).rightJustified(9, u'0') + u':');
    }
    return lines.join(u'\n');
}

/// MariaDB prints conditions and names into its JSON without escaping them, one to a line.
QString escapingTexts(const QString &json)
{
    static const QRegularExpression member(R"re(^\s*"[\w-]+": "(.*)",?$)re");
    QStringList lines = json.split(u'\n');
    for (QString &line : lines) {
        if (const auto match = member.match(line); match.hasMatch()) {
            const QString escaped = match.captured(1).replace(u'\\', R"(\\)").replace(u'"', R"(\")");
            line.replace(match.capturedStart(1), match.capturedLength(1), escaped);
        }
    }
    return lines.join(u'\n');
}

QJsonDocument parse(const QString &json)
{
    const QString numbered = numberingSteps(json);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(numbered.toUtf8(), &error);
    // Qt's parser lets an unknown escape through, and would turn \' in a condition into a closing quote.
    if (document.isNull() || QString(json).remove(R"(\\)").contains(uR"(\')"))
        document = QJsonDocument::fromJson(escapingTexts(numbered).toUtf8());
    if (document.isNull())
        throw Error("The plan isn't valid JSON: " + error.errorString() + ".");
    return document;
}

QString accessDetail(const QString &type, const QString &key, const QJsonValue &ref)
{
    if (type == u"ref" || type == u"eq_ref") {
        const QStringList values = ref.toVariant().toStringList();
        return "Index lookup on " + key + (ref.isArray() ? " = " + values.join(", ") : "");
    }
    const QHash<QString, QString> details = {
        {"ALL", "Full table scan"},          {"index", "Full index scan on " + key},
        {"range", "Range scan on " + key},   {"const", "Single row (constant)"},
        {"system", "Single row (constant)"}, {"fulltext", "Full-text search on " + key},
        {"index_merge", "Index merge"},      {"", "Table"},
    };
    return details.value(type, type);
}

/// Builds the nodes of one plan. Every table object of the plan becomes exactly one table node: what the reader has
/// no name for is looked into, as a wrapper of the steps it holds.
class PlanReader
{
public:
    PlanNode block(const QJsonObject &object, const QString &title, bool sorts = false)
    {
        PlanNode node{
            .kind = title == u"Query" ? PlanNode::Kind::query : PlanNode::Kind::operation,
            .title = title,
            .detail = object["message"].toString(),
            .cost = firstNumber({object["cost_info"]["query_cost"], object["cost_info"]["sort_cost"], object["cost"]})};
        if (sorts)
            warnSorting(node, title);
        // The sorts of window functions, which hold no table.
        for (const char *key : {"windows", "sorts"}) {
            for (const QJsonValue &window : object[key].toArray()) {
                if (window["using_filesort"].toBool() || window["filesort"].isObject())
                    warnSorting(node, title);
            }
        }
        addWarnings(node, object, title);
        addContent(node, object, title, "Subquery");
        node.id = ++m_count;
        return node;
    }

private:
    static void warn(PlanNode &node, const QString &warning)
    {
        if (!node.warnings.contains(warning))
            node.warnings << warning;
    }

    static void warnSorting(PlanNode &node, const QString &title)
    {
        warn(node, title + ": sorts rows outside an index (filesort)");
    }

    static void addWarnings(PlanNode &node, const QJsonObject &object, const QString &title)
    {
        if (object["using_filesort"].toBool())
            warnSorting(node, title);
        if (object["using_temporary_table"].toBool() || object["temporary_table"].isObject())
            warn(node, title + ": builds a temporary table");
    }

    /// `title` is the one the node's warnings name; `holds` that of the blocks found inside.
    void addContent(PlanNode &node, const QJsonObject &object, const QString &title, const QString &holds)
    {
        for (const auto &[numbered, value] : orderedMembers(object)) {
            const QString key = bareKey(numbered);
            const auto named = lookUp(holderTitles, key);
            const QString inner = named ? QString(*named) : key.endsWith(u"subqueries") ? QString("Subquery") : holds;
            if (value.isObject())
                addMember(node, key, value.toObject(), title, inner);
            else if (value.isArray() && key != u"windows" && key != u"sorts") {
                for (const QJsonValue &element : value.toArray())
                    addContent(node, element.toObject(), title, inner);
            }
        }
    }

    void addMember(PlanNode &node, const QString &key, const QJsonObject &object, const QString &title,
                   const QString &holds)
    {
        if (key == u"table" && !object.contains("table_name") && object.contains("message")) {
            node.detail = object["message"].toString();
        } else if (key == u"table") {
            node.children.push_back(table(object));
        } else if (key == u"query_block") {
            node.children.push_back(block(object, holds));
        } else if (const auto operation = lookUp(operations, key)) {
            node.children.push_back(block(object, QString(*operation), key == u"filesort"));
        } else if (key == u"union_result" || key == u"recursive_union") {
            // The union's own result is the node itself.
            node.title = "Union";
            addContent(node, object, title, "Union part");
        } else if (memberOf(object, "table")["table_name"].isString()) {
            addJoinStep(node, object, title, holds);
        } else {
            if (node.kind != PlanNode::Kind::table)
                addWarnings(node, object, title);
            addContent(node, object, title, holds);
        }
    }

    /// A table with what MariaDB writes beside it, such as the join's condition or the table's derivation.
    void addJoinStep(PlanNode &node, const QJsonObject &step, const QString &title, const QString &holds)
    {
        if (node.kind != PlanNode::Kind::table)
            addWarnings(node, step, title);
        const QJsonObject joinedTable = memberOf(step, "table").toObject();
        QJsonObject rest = step;
        for (const QString &key : rest.keys()) {
            if (bareKey(key) == u"table" && rest[key] == joinedTable)
                rest.remove(key);
        }
        PlanNode joined = table(joinedTable, rest, holds);
        // The join's own condition, which MySQL attaches to the table.
        if (const auto condition = text(step["attached_condition"]))
            joined.condition = joined.condition ? "(" + *joined.condition + ") and (" + *condition + ")" : *condition;
        node.children.push_back(std::move(joined));
    }

    PlanNode table(const QJsonObject &object, const QJsonObject &beside = {}, const QString &holds = "Subquery")
    {
        const QString name = object["table_name"].toString("?");
        const QString type = object["access_type"].toString();
        const double cost = firstNumber({object["cost_info"]["read_cost"], object["cost"]}).value_or(0)
                            + number(object["cost_info"]["eval_cost"]).value_or(0);
        PlanNode node{.kind = PlanNode::Kind::table,
                      .title = name,
                      .detail = accessDetail(type, object["key"].toString("?"), object["ref"]),
                      .alias = name,
                      .accessType = type,
                      .key = text(object["key"]),
                      .rowsExamined = firstNumber({object["rows_examined_per_scan"], object["rows"]}),
                      .rowsProduced = number(object["rows_produced_per_join"]),
                      .filtered = number(object["filtered"]),
                      .cost = cost > 0 ? std::optional(cost) : std::nullopt,
                      .condition = text(object["attached_condition"])};
        const double rows = node.rowsExamined.value_or(0);
        if (type == u"ALL" && rows >= scanThreshold)
            node.warnings << "Full scan of " + name + ": reads " + groupedRows(rows) + " rows each time";
        if (type == u"index" && rows >= indexScanThreshold)
            node.warnings << "Scans the whole " + node.key.value_or("") + " index of " + name;
        addContent(node, object, name, "Subquery");
        addContent(node, beside, name, holds);
        node.id = ++m_count;
        return node;
    }

    int m_count = 0;
};

} // namespace

QString groupedRows(double rows)
{
    // The estimate for a derived table over a large join can exceed any integer.
    return grouped(qint64(std::min(rows, 9e18)));
}

QueryPlan analyze(const QString &json, const QString &sql, const QString &defaultSchema, const SchemaCatalog *catalog)
{
    const QJsonValue block = parse(json).object().value("query_block");
    if (!block.isObject())
        throw TovraError::preflight("This server didn't return a JSON plan (EXPLAIN FORMAT=JSON needs MySQL 5.6+).");
    QueryPlan plan{.root = PlanReader().block(block.toObject(), "Query"),
                   .totalCost = firstNumber({block["cost_info"]["query_cost"], block["cost"]}),
                   .rawJSON = json};
    plan.advice = advise(plan.root, sql, defaultSchema, catalog);
    return plan;
}

QueryPlan explain(MySQLClient &client, const QString &sql, const SchemaCatalog *catalog)
{
    const auto json = client.scalar("EXPLAIN FORMAT=JSON " + sql);
    if (!json)
        throw TovraError::preflight("MySQL returned no plan for this statement.");
    QueryPlan plan = analyze(*json, sql, client.currentDatabase(), catalog);
    plan.advice = refine(std::move(plan.advice), client);
    return plan;
}

} // namespace tovra::PlanAnalyzer
