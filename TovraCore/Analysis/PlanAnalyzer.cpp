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
        if (sorts || object["using_filesort"].toBool())
            node.warnings << title + ": sorts rows outside an index (filesort)";
        if (object["using_temporary_table"].toBool() || object["temporary_table"].isObject())
            node.warnings << title + ": builds a temporary table";
        addContent(node, object);
        node.id = ++m_count;
        return node;
    }

private:
    void addContent(PlanNode &node, const QJsonObject &object)
    {
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (member->isObject())
                addStep(node, member.key().section(u':', -1), member->toObject());
        }
        // MariaDB's duplicates_removal is a list of steps, MySQL's an operation.
        for (const char *key : {"nested_loop", "duplicates_removal"}) {
            for (const QJsonValue &step : object[key].toArray())
                addContent(node, step.toObject());
        }
        for (const auto &[key, title] : operations) {
            if (object[key].isObject())
                node.children.push_back(block(object[key].toObject(), title, key == std::string_view("filesort")));
        }
        for (const char *key : {"union_result", "recursive_union"}) {
            if (object[key].isObject()) {
                node.title = "Union";
                addBlocks(node, object[key]["query_specifications"].toArray(), "Union part");
            }
        }
        for (const char *key : {"optimized_away_subqueries", "attached_subqueries", "subqueries"})
            addBlocks(node, object[key].toArray(), "Subquery");
    }

    void addStep(PlanNode &node, const QString &key, const QJsonObject &step)
    {
        if (key == u"table" && step.contains("message") && !step.contains("table_name")) {
            node.detail = step["message"].toString();
        } else if (key == u"table") {
            node.children.push_back(table(step));
        } else if (key == u"temporary_table" || key == u"read_sorted_file" || key == u"range-checked-for-each-record"
                   || key == u"block-nl-join") {
            addContent(node, step);
            // The join's own condition, which MySQL attaches to the table.
            if (const auto condition = text(step["attached_condition"]); condition && !node.children.empty()) {
                auto &attached = node.children.back().condition;
                attached = attached ? "(" + *attached + ") and (" + *condition + ")" : *condition;
            }
        }
    }

    void addBlocks(PlanNode &node, const QJsonArray &holders, const QString &title)
    {
        for (const QJsonValue &holder : holders) {
            for (const QJsonValue &inner : {holder, holder["expression_cache"], holder["subquery_cache"]}) {
                if (inner["query_block"].isObject())
                    node.children.push_back(block(inner["query_block"].toObject(), title));
            }
        }
    }

    PlanNode table(const QJsonObject &object)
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
        addBlocks(node, {object["materialized_from_subquery"], object["materialized"]}, "Derived table");
        addBlocks(node, object["attached_subqueries"].toArray(), "Subquery");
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
