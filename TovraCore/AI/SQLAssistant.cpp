#include "TovraCore/AI/SQLAssistant.h"

#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QRegularExpression>

namespace tovra::SQLAssistant {

namespace {

QString describe(const TableInfo &table)
{
    QStringList columns;
    for (const ColumnInfo &column : table.columns)
        columns << column.name + ' ' + column.type + (column.isPrimaryKey() ? " PK" : "")
                       + (column.nullable ? "" : " NOT NULL");
    QString line = (table.isView ? "VIEW " : "TABLE ") + table.name + '(' + columns.join(", ") + ')';
    for (const ForeignKey &key : table.foreignKeys)
        line += " FK(" + key.columns.join(',') + "→" + key.refTable + '.' + key.refColumns.join(',') + ')';
    if (table.estimatedRows > 0)
        line += " ~" + QString::number(*table.estimatedRows) + " rows";
    return line;
}

std::vector<const TableInfo *> focusFirst(const std::vector<TableInfo> &tables, const QString &focus)
{
    QSet<QString> words;
    for (const SQLToken &token : SQLLexer::tokens(focus)) {
        if (token.kind == SQLToken::Kind::word || token.kind == SQLToken::Kind::quotedIdent)
            words << token.identifier().toLower();
    }

    std::vector<const TableInfo *> ordered;
    for (const TableInfo &table : tables)
        ordered.push_back(&table);
    std::ranges::sort(ordered, {}, &TableInfo::name);
    std::ranges::stable_partition(ordered, [&](const TableInfo *table) {
        const QString name = table->name.toLower();
        return std::ranges::any_of(
            words, [&](const QString &word) { return word.size() > 3 ? name.startsWith(word) : name == word; });
    });
    return ordered;
}

/// Whether the error is about the circumstances of the check, and says nothing against the statement.
bool isInconclusive(const ServerError &error)
{
    constexpr int lockWaitTimeout = 1205, readOnlyServer = 1290, readOnlyTransaction = 1792;
    return error.isConnectionLost() || error.number() == lockWaitTimeout || error.number() == readOnlyServer
           || error.number() == readOnlyTransaction;
}

Verdict explain(MySQLClient &reader, const QString &sql)
{
    // The user's own session may hold the lock that this one would wait for.
    reader.query("SET SESSION lock_wait_timeout = 2, innodb_lock_wait_timeout = 2");
    reader.query("START TRANSACTION READ ONLY");
    try {
        reader.query("EXPLAIN " + sql, 1);
        return {.accepted = true};
    } catch (const ServerError &error) {
        return isInconclusive(error) ? Verdict() : Verdict{.accepted = false, .error = error.message()};
    }
}

} // namespace

QString schemaContext(const SchemaCatalog &catalog, const QString &focus, qsizetype limit)
{
    QString text;
    QStringList omitted;
    for (const TableInfo *table : focusFirst(catalog.tables(), focus)) {
        if (const QString line = describe(*table); text.size() + line.size() <= limit)
            text += line + '\n';
        else
            omitted << table->name;
    }
    if (!omitted.isEmpty())
        text += "Other tables (columns omitted): " + omitted.join(", ") + '\n';
    return text;
}

QString system(const QString &serverVersion, const QString &schema, const QString &database)
{
    return QString("You are a senior MySQL engineer inside Tovra, a MySQL client. Target server: MySQL %1. Current "
                   "database: %2.\n\nWrite correct, efficient MySQL for this exact schema. Use only tables and columns "
                   "that exist below; if the request needs something missing, say so briefly instead of inventing it. "
                   "Prefer explicit JOINs on the listed foreign keys, add a LIMIT to exploratory SELECTs, and never "
                   "write statements that modify data or schema unless explicitly asked. Put SQL in a single ```sql "
                   "fenced block. Keep any explanation short and plain.\n\nSchema:\n%3")
        .arg(serverVersion.isEmpty() ? "8.x" : serverVersion, database.isEmpty() ? "(none)" : database, schema);
}

QString prompt(const Task &task)
{
    const QString query = "\n```sql\n" + task.text + "\n```";
    switch (task.kind) {
    case Task::Kind::generate:
        break;
    case Task::Kind::explain:
        return "Explain what this query does, step by step, in a few short bullet points. Mention any performance "
               "concerns."
               + query;
    case Task::Kind::fix:
        return "This query failed. Fix it and briefly say what was wrong.\nError: " + task.detail + query;
    case Task::Kind::optimize:
        return "Suggest how to make this query faster (rewrites and indexes), then give the improved query." + query;
    case Task::Kind::slow:
        return "Here is a query and MySQL's execution plan. Explain in a few short bullets why it is slow (or why it's "
               "fine), then give concrete fixes: CREATE INDEX statements and/or a rewritten query."
               + query + "\nPlan:\n" + task.detail;
    }
    return "Write a MySQL query for: " + task.text;
}

Outcome generateValidated(const AIConfig &config, const QString &system, const Task &task, int maxRepairs,
                          const Validator &validate, const TextSink &onText, std::stop_token stop)
{
    Outcome outcome;
    std::vector<AIMessage> conversation{{AIMessage::Role::user, prompt(task)}};
    const auto addPiece = [&](const QString &piece) {
        outcome.reply += piece;
        if (onText)
            onText(outcome.reply, outcome.attempts);
    };

    while (outcome.attempts <= maxRepairs) {
        ++outcome.attempts;
        outcome.reply.clear();
        AIClient::stream(config, system, conversation, addPiece, stop);

        outcome.sql = extractSQL(outcome.reply);
        const Verdict verdict =
            validate && outcome.sql && isValidatable(*outcome.sql) ? validate(*outcome.sql) : Verdict();
        outcome.validated = verdict.accepted;
        if (verdict.accepted == true)
            outcome.lastError.reset();
        if (verdict.accepted != false)
            break;

        outcome.lastError = verdict.error;
        conversation.push_back({AIMessage::Role::assistant, outcome.reply});
        conversation.push_back({AIMessage::Role::user, "MySQL rejected that query:\n" + verdict.error
                                                           + "\nReturn a corrected query in one ```sql block."});
    }
    return outcome;
}

Verdict check(const MySQLClient &client, const QString &sql, std::stop_token stop)
{
    try {
        const auto reader = client.connectReadOnly(stop);
        const MySQLClient::StopScope scope(*reader, stop);
        return explain(*reader, sql);
    } catch (const Error &) {
        if (stop.stop_requested())
            throw TovraError::cancelled();
        return {};
    }
}

std::optional<QString> extractSQL(const QString &reply)
{
    // Blocks of every language are matched, so that the end of one is not taken for the start of the next.
    static const QRegularExpression block(R"(```[^\n`]+```|(?|^\h*```([^\n`]*)|```([^\s`]*)[\h\r]*)\n([\s\S]*?)```)",
                                          QRegularExpression::MultilineOption);
    static const QStringList sqlTags{"", "sql", "mysql"};
    for (const QRegularExpressionMatch &match : block.globalMatch(reply)) {
        if (!match.hasCaptured(2) || !sqlTags.contains(match.captured(1).trimmed(), Qt::CaseInsensitive))
            continue;
        const QString sql = match.captured(2).trimmed();
        return sql.isEmpty() ? std::nullopt : std::optional(sql);
    }
    return std::nullopt;
}

bool isValidatable(const QString &sql)
{
    const auto keyword = SQL::leadingKeyword(sql);
    return (keyword == "SELECT" || keyword == "WITH" || keyword == "TABLE") && SQL::split(sql).size() == 1
           && SQL::risk(sql).level == SQL::Risk::Level::none;
}

} // namespace tovra::SQLAssistant
