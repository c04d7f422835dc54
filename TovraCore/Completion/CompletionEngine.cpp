#include "TovraCore/Completion/CompletionEngine.h"

#include "TovraCore/Completion/JoinSuggestions.h"
#include "TovraCore/Completion/Ranking.h"
#include "TovraCore/Completion/SmartItems.h"
#include "TovraCore/Completion/Vocabulary.h"

namespace tovra {

using namespace completion;

namespace {

using Kind = Completion::Kind;

/// Without a table in the statement, columns come from this many tables at most.
constexpr size_t maxGuessedTables = 200;

/// Gathers the items for one position in one statement.
class Request
{
public:
    Request(const SchemaCatalog &catalog, SQL::TokenList previous, SQL::TokenList statement, Ranking &ranking)
        : m_catalog(catalog), m_previous(std::move(previous)), m_statement(std::move(statement)),
          m_refs(tableRefs(m_statement)), m_ctes(cteTables(m_statement)), m_ranking(ranking)
    {}

    void gather(const CompletionContext &context)
    {
        switch (context.kind) {
        case CompletionContext::Kind::qualified:
            return addMembers(context.qualifier);
        case CompletionContext::Kind::statementStart:
            addKeywords(statementStartKeywords(), 800);
            return addSnippets(780);
        case CompletionContext::Kind::table:
            if (SQL::isKeyword(m_previous.last().text, "JOIN"))
                add(joins(m_catalog, m_refs, 950));
            addTables(m_catalog.currentSchema, 800);
            return addSchemas(500, SchemaCatalog::systemSchemas());
        case CompletionContext::Kind::schema:
            return addSchemas(800, {});
        case CompletionContext::Kind::column:
            return addExpressionItems();
        case CompletionContext::Kind::afterTable:
            addInsertTemplate();
            add(joinClauses(m_catalog, m_refs, 860));
            return addKeywords(afterTableKeywords(), 850);
        case CompletionContext::Kind::general:
            addKeywords(allKeywords(), 600);
            return addFunctions(400);
        }
    }

private:
    const TableInfo *resolve(const TableRef &ref) const
    {
        const auto cte = ref.schema ? m_ctes.end() : m_ctes.find(ref.name.toLower());
        return cte != m_ctes.end() ? &cte->second : m_catalog.table(ref.name, ref.schema);
    }

    void add(std::vector<Completion> items)
    {
        for (Completion &item : items)
            m_ranking.add(std::move(item));
    }

    void addKeywords(const QStringList &keywords, qint64 priority)
    {
        for (const QString &keyword : keywords)
            m_ranking.add({keyword, keyword + u' ', Kind::keyword, "keyword", priority});
    }

    void addFunctions(qint64 priority)
    {
        for (const std::string_view name : CompletionEngine::functions().words()) {
            const QString opening = QLatin1String(name.data(), qsizetype(name.size())) + QString("(");
            m_ranking.add({opening + u')', opening, Kind::function, "function", priority});
        }
    }

    void addSnippets(qint64 priority)
    {
        if (!m_catalog.tables().empty()) {
            const QString browse = "SELECT * FROM " + quote(m_catalog.tables().front().name) + " LIMIT 100";
            m_ranking.add({"SELECT * FROM …", browse, Kind::snippet, "browse a table", priority});
        }
        m_ranking.add({"SELECT COUNT(*) FROM …", "SELECT COUNT(*) FROM ", Kind::snippet, "count rows", priority - 5});
    }

    void addSchemas(qint64 priority, const QStringList &leftOut)
    {
        for (const QString &name : m_catalog.schemas) {
            if (!leftOut.contains(name))
                m_ranking.add({name, quote(name), Kind::schema, "database", priority});
        }
    }

    void addTables(const QString &schema, qint64 priority)
    {
        for (const TableInfo &table : m_catalog.tables(schema)) {
            m_ranking.add(table.name, table.isView ? Kind::view : Kind::table, priority, [&](Completion &item) {
                item.insert = quote(table.name);
                item.detail = rawValue(item.kind);
                if (table.estimatedRows)
                    item.detail += " · ~" + CompletionEngine::compact(*table.estimatedRows)
                                   + (*table.estimatedRows == 1 ? " row" : " rows");
            });
        }
    }

    void addColumns(const TableInfo &table, qint64 priority, const std::optional<QString> &qualifier = std::nullopt)
    {
        for (const ColumnInfo &column : table.columns) {
            const QString label = qualifier ? *qualifier + u'.' + column.name : column.name;
            m_ranking.add(label, Kind::column, priority + (column.isPrimaryKey() ? 5 : 0), [&](Completion &item) {
                item.insert = (qualifier ? quote(*qualifier) + u'.' : QString()) + quote(column.name);
                item.detail = column.type + (column.isPrimaryKey() ? " · PK" : "") + " — " + table.name;
            });
        }
    }

    void addAssignments(const TableInfo &table, qint64 priority)
    {
        for (const ColumnInfo &column : table.columns)
            m_ranking.add(
                {column.name, quote(column.name) + " = ", Kind::column, column.type + " — " + table.name, priority});
    }

    void addExpressionItems()
    {
        const QString openClause = clause(m_previous);
        std::vector<ResolvedRef> referenced;
        for (const TableRef &ref : m_refs) {
            if (const TableInfo *table = resolve(ref))
                referenced.push_back({ref.referenceName(), table});
        }
        for (const auto &[name, table] : referenced) {
            if (openClause == u"SET")
                addAssignments(*table, 920);
            else
                addColumns(*table, 900, referenced.size() > 1 ? std::optional(name) : std::nullopt);
        }
        add(smartItems(openClause, m_statement, referenced));
        add(enumValues(m_previous, referenced));
        const std::vector<TableInfo> &tables = m_catalog.tables();
        for (size_t i = 0; referenced.empty() && i < std::min(tables.size(), maxGuessedTables); ++i)
            addColumns(tables[i], 600);
        for (const TableRef &ref : m_refs) {
            const QString detail = ref.alias ? "alias of " + ref.name : "table";
            m_ranking.add({ref.referenceName(), quote(ref.referenceName()), Kind::table, detail, 700});
        }
        addFunctions(500);
        addKeywords(columnContextKeywords(), 450);
    }

    void addInsertTemplate()
    {
        const bool inserts =
            std::ranges::any_of(m_previous, [](const auto &token) { return SQL::isKeyword(token.text, "INSERT"); });
        const TableInfo *table = inserts && !m_refs.empty() ? resolve(m_refs.back()) : nullptr;
        if (const auto item = table ? insertTemplate(*table) : std::nullopt)
            m_ranking.add(*item);
    }

    void addMembers(const QString &qualifier)
    {
        const auto ref = std::ranges::find_if(m_refs, [&](const TableRef &each) {
            return each.referenceName().compare(qualifier, Qt::CaseInsensitive) == 0;
        });
        const TableInfo *table = ref == m_refs.end() ? nullptr : resolve(*ref);
        if (!table)
            table = resolve({.name = qualifier});
        if (table)
            addColumns(*table, 900);
        else
            addTables(qualifier, 900);
    }

    const SchemaCatalog &m_catalog;
    const SQL::TokenList m_previous;
    const SQL::TokenList m_statement;
    const std::vector<TableRef> m_refs;
    const std::map<QString, TableInfo> m_ctes;
    Ranking &m_ranking;
};

/// Of a long statement, only this much is read at its start, on each side of the cursor and at its end: enough for
/// the clauses and tables that completion looks for, at the cost of a few of them however long it is.
constexpr qsizetype reach = 64 * 1024;

/// Reads the tokens of one statement of a text.
class StatementTokens
{
public:
    StatementTokens(const CompletionEngine::TextAround &text, qsizetype start,
                    const CompletionEngine::ScannerNear &scannerNear)
        : m_text(text), m_start(start), m_scannerNear(scannerNear)
    {}

    /// The tokens of the text from the statement's start up to `limit`: all of them when that is short, else those
    /// that start within reach of its start, of `around` or of the limit.
    SQL::TokenList read(qsizetype limit, qsizetype around) const
    {
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        for (auto [from, to] : {std::pair(m_start, m_start + reach), std::pair(around - reach, around + reach),
                                std::pair(limit - reach, limit)}) {
            from = std::max(from, m_start);
            to = std::min(to, limit);
            if (from < to && !spans.empty() && from <= spans.back().second)
                spans.back().second = std::max(spans.back().second, to);
            else if (from < to)
                spans.emplace_back(from, to);
        }
        // Without places to scan from, one scan reads on from the start, skipping what lies between.
        SQLScanner scanner = scannerFrom(m_start, limit, spans.empty() ? limit : spans.front().second);
        std::vector<SQLScanner::Token> tokens;
        auto token = scanner.next();
        for (const auto &[from, to] : spans) {
            if (m_scannerNear && (!token || token->location < from)) {
                scanner = scannerFrom(from, limit, to);
                token = scanner.next();
            }
            for (; token && token->location < to; token = scanner.next()) {
                if (token->location < from || token->isTrivia())
                    continue;
                // The stretches of a long quote are one token.
                const bool isStretch = token->continues != Open::nothing && !tokens.empty()
                                       && tokens.back().end() == token->location
                                       && tokens.back().text.end() == token->text.begin();
                if (isStretch)
                    tokens.back().text =
                        QStringView(tokens.back().text.data(), tokens.back().text.size() + token->text.size());
                else
                    tokens.push_back(*token);
            }
        }
        return SQL::TokenList(std::move(tokens));
    }

private:
    /// A scanner of the text up to the limit that stands at its first token from the position on, and reads a little
    /// past the span that ends at `to`. It gives a long quote or comment a stretch at a time, so that one of
    /// megabytes is read only as far as it must.
    SQLScanner scannerFrom(qsizetype position, qsizetype limit, qsizetype to) const
    {
        qsizetype at = m_start;
        Open open = Open::nothing;
        if (position > m_start && m_scannerNear) {
            SQLScanner near = m_scannerNear(position);
            auto token = near.next();
            while (token && token->location < position)
                token = near.next();
            const bool isBefore = token && token->location < limit;
            at = isBefore ? token->location : limit;
            open = isBefore ? token->continues : Open::nothing;
        }
        const qsizetype end = m_scannerNear ? std::max(at, std::min(limit, to + tokenReach)) : limit;
        SQLScanner scanner(m_text(at, end).first(end));
        scanner.setLongestToken(stretch);
        scanner.seek(at, open);
        return scanner;
    }

    using Open = SQLScanner::Open;
    static constexpr qsizetype stretch = 1024;
    /// How far past a span its last token may reach.
    static constexpr qsizetype tokenReach = 8 * stretch;

    const CompletionEngine::TextAround &m_text;
    qsizetype m_start;
    const CompletionEngine::ScannerNear &m_scannerNear;
};

/// Where the statement that is being typed at the cursor starts and ends. After a delimiter that is a new one.
std::pair<qsizetype, qsizetype> statementBounds(qsizetype length, qsizetype cursor,
                                                const std::optional<SQL::StatementRange> &range)
{
    if (!range)
        return {0, length};
    const qsizetype afterDelimiter = range->end() + range->delimiter.size();
    const qsizetype start = range->isTerminated && cursor >= afterDelimiter ? afterDelimiter : range->location;
    return {std::min(start, cursor), std::max(range->end(), cursor)};
}

} // namespace

CompletionResult CompletionEngine::complete(QStringView text, qsizetype cursor) const
{
    SQL::StatementFinder statements;
    return complete(text, cursor, statements, {});
}

CompletionResult CompletionEngine::complete(QStringView text, qsizetype cursor, SQL::StatementFinder &statements,
                                            const ScannerNear &scannerNear) const
{
    cursor = std::clamp(cursor, qsizetype(0), text.size());
    return complete(
        text.size(), [text](qsizetype, qsizetype) { return text; }, cursor,
        statements.at(std::max(cursor - 1, qsizetype(0)), text), scannerNear);
}

CompletionResult CompletionEngine::complete(qsizetype length, const TextAround &text, qsizetype cursor,
                                            const std::optional<SQL::StatementRange> &statement,
                                            const ScannerNear &scannerNear) const
{
    cursor = std::clamp(cursor, qsizetype(0), length);
    const auto [start, end] = statementBounds(length, cursor, statement);
    const StatementTokens tokens(text, start, scannerNear);
    SQL::TokenList previous = tokens.read(cursor, cursor);

    const SQLScanner::Token last = previous.last();
    const bool isTyping = last.isName() && last.end() == cursor;
    const qsizetype typedLength = isTyping ? last.text.size() : 0;
    const QString partial = isTyping ? last.identifier() : QString();
    if (isTyping)
        previous = previous.between(0, previous.size() - 1);

    const CompletionContext found = context(previous);
    Ranking ranking(partial, maxResults);
    Request(catalog, std::move(previous), tokens.read(end, cursor), ranking).gather(found);
    return {{cursor - typedLength, typedLength}, ranking.items(), found};
}

QString CompletionEngine::compact(qint64 count)
{
    for (const auto &[unit, suffix] : {std::pair(1e9, u'B'), std::pair(1e6, u'M'), std::pair(1e3, u'K')}) {
        if (count >= unit)
            return QString::number(count / unit, 'f', 1) + suffix;
    }
    return QString::number(count);
}

} // namespace tovra
