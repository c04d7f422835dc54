#include "TovraCore/Completion/StatementAnalysis.h"

#include "TovraCore/Completion/CompletionEngine.h"
#include "TovraCore/SQL/Quoting.h"

namespace tovra::completion {

namespace {

using SQL::isKeyword;
using SQL::isOneOf;
using SQL::TokenList;
using Token = TokenList::Token;

const SQL::WordSet tableKeywords("FROM JOIN INTO UPDATE TABLE DESCRIBE TRUNCATE STRAIGHT_JOIN");
const SQL::WordSet columnKeywords(
    "SELECT WHERE AND OR BY SET HAVING NOT CASE WHEN THEN ELSE DISTINCT IN LIKE BETWEEN VALUES USING ON");
const SQL::WordSet clauseWords("SELECT WHERE HAVING SET ON VALUES FROM JOIN INTO USING");
const SQL::WordSet selectListEnds("FROM WHERE GROUP ORDER LIMIT HAVING UNION INTO");
const SQL::WordSet
    aggregates("COUNT SUM AVG MIN MAX GROUP_CONCAT JSON_ARRAYAGG JSON_OBJECTAGG STD STDDEV VARIANCE BIT_AND BIT_OR");

bool isPlainName(const Token &token)
{
    return token.isName() && !CompletionEngine::allKeywordSet().contains(token.text);
}

TableRef readTableRef(const TokenList &tokens, qsizetype &index)
{
    TableRef ref{.name = tokens[index++].identifier()};
    if (tokens[index].isSymbol('.') && tokens[index + 1].isName()) {
        ref = {ref.name, tokens[index + 1].identifier()};
        index += 2;
    }
    if (isKeyword(tokens[index].text, "AS"))
        ++index;
    if (isPlainName(tokens[index]))
        ref.alias = tokens[index++].identifier();
    return ref;
}

/// The index of the parenthesis that closes the one at `open`; the end of the tokens when none does.
qsizetype closingOf(const TokenList &tokens, qsizetype open)
{
    qsizetype index = open;
    for (int depth = 0; index < tokens.size(); ++index) {
        depth += tokens[index].isSymbol('(') - tokens[index].isSymbol(')');
        if (depth == 0)
            break;
    }
    return index;
}

QString joined(const TokenList &tokens)
{
    QString text;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token token = tokens[i], previous = tokens[i - 1];
        // A blank would break up an operator such as >=, a variable, or a literal such as x'0A'.
        const bool belongTogether = previous.end() == token.location
                                    && (previous.isSymbol('@') || (token.kind == previous.kind && !token.isSymbol('@'))
                                        || (previous.isName() && token.kind == SQLToken::Kind::string));
        if (i > 0 && !isOneOf(token.text, {".", "(", ")", ","}) && !isOneOf(previous.text, {".", "("})
            && !(belongTogether && !isOneOf(previous.text, {")", ","})))
            text += u' ';
        text += token.text;
    }
    return text;
}

SelectItem selectItem(const TokenList &tokens)
{
    const Token beforeLast = tokens.last(1);
    qsizetype aliasTokens = 0;
    if (tokens.size() >= 3 && isKeyword(beforeLast.text, "AS"))
        aliasTokens = 2;
    else if (tokens.size() >= 2 && isPlainName(tokens.last()))
        aliasTokens = beforeLast.kind != SQLToken::Kind::symbol || beforeLast.isSymbol(')');

    SelectItem item{joined(tokens.between(0, tokens.size() - aliasTokens))};
    if (aliasTokens > 0)
        item.alias = SQL::unquoted(tokens.last().text);
    for (qsizetype i = 0; i < tokens.size(); ++i)
        item.aggregate |= aggregates.contains(tokens[i].text) && tokens[i + 1].isSymbol('(');
    return item;
}

QStringList columnNamesOf(const TokenList &body)
{
    QStringList names;
    for (const SelectItem &item : selectItems(body))
        names << item.alias.value_or(SQL::unquoted(item.expression.section(u'.', -1, -1, QString::SectionSkipEmpty)));
    return names;
}

} // namespace

CompletionContext context(const TokenList &previous)
{
    using enum CompletionContext::Kind;
    if (previous.size() == 0)
        return {statementStart};
    if (previous.last().isSymbol('.') && previous.last(1).isName())
        return {qualified, previous.last(1).identifier()};
    if (isOneOf(previous.last().text, {"=", "<", ">", "(", "+", "-", "*", "/"}))
        return {column};

    int names = 0;
    for (qsizetype i = previous.size() - 1; i >= 0; --i) {
        const QStringView word = previous[i].text;
        // Anywhere but at the start, DESC is a sort order.
        if (tableKeywords.contains(word) || (i == 0 && isKeyword(word, "DESC")))
            return {names == 0 || previous.last().isSymbol(',') ? table : names <= 2 ? afterTable : general};
        if (isOneOf(word, {"USE", "DATABASE", "SCHEMA"}))
            return {names == 0 ? schema : general};
        if (columnKeywords.contains(word))
            return {column};
        names += isPlainName(previous[i]);
    }
    return {general};
}

QString clause(const TokenList &previous)
{
    int depth = 0;
    for (qsizetype i = previous.size() - 1; i >= 0; --i) {
        const Token token = previous[i];
        depth = std::max(0, depth + token.isSymbol(')') - token.isSymbol('('));
        if (depth == 0 && isKeyword(token.text, "BY") && isOneOf(previous[i - 1].text, {"GROUP", "ORDER"}))
            return previous[i - 1].text.toString().toUpper() + " BY";
        if (depth == 0 && clauseWords.contains(token.text))
            return token.text.toString().toUpper();
    }
    return {};
}

std::vector<TableRef> tableRefs(const TokenList &statement)
{
    std::vector<TableRef> refs;
    for (qsizetype i = 0; i < statement.size();) {
        const QStringView word = statement[i++].text;
        if (!isOneOf(word, {"FROM", "JOIN", "UPDATE", "INTO", "TABLE", "DESCRIBE"}))
            continue;
        do {
            i += statement[i].isSymbol(',');
            if (!isPlainName(statement[i]))
                break;
            refs.push_back(readTableRef(statement, i));
        } while (isKeyword(word, "FROM") && statement[i].isSymbol(','));
    }
    return refs;
}

std::map<QString, TableInfo> cteTables(const TokenList &statement)
{
    std::map<QString, TableInfo> tables;
    if (!isKeyword(statement[0].text, "WITH"))
        return tables;
    for (qsizetype i = isKeyword(statement[1].text, "RECURSIVE") ? 2 : 1; statement[i].isName();) {
        TableInfo table{.name = statement[i++].identifier()};
        QStringList names;
        if (statement[i].isSymbol('(')) {
            for (const qsizetype close = closingOf(statement, i); i <= close; ++i) {
                if (statement[i].isName())
                    names << statement[i].identifier();
            }
        }
        if (!isKeyword(statement[i].text, "AS") || !statement[i + 1].isSymbol('('))
            break;
        const qsizetype close = closingOf(statement, i + 1);
        for (const QString &name : names.isEmpty() ? columnNamesOf(statement.between(i + 2, close)) : names)
            table.columns.push_back({.name = name, .type = "CTE column", .nullable = true});
        tables[table.name.toLower()] = table;
        if (!statement[close + 1].isSymbol(','))
            break;
        i = close + 2;
    }
    return tables;
}

std::vector<SelectItem> selectItems(const TokenList &statement)
{
    std::vector<SelectItem> items;
    const auto select =
        std::ranges::find_if(statement, [](const Token &token) { return isKeyword(token.text, "SELECT"); });
    qsizetype start = select - statement.begin() + 1;
    int depth = 0;
    for (qsizetype i = start; i <= statement.size(); ++i) {
        const Token token = statement[i];
        depth += token.isSymbol('(') - token.isSymbol(')');
        const bool endsList = i == statement.size() || depth < 0 || (depth == 0 && selectListEnds.contains(token.text));
        if (endsList || (depth == 0 && token.isSymbol(','))) {
            if (i > start)
                items.push_back(selectItem(statement.between(start, i)));
            start = i + 1;
        } else if (i == start && isOneOf(token.text, {"DISTINCT", "ALL", "SQL_CALC_FOUND_ROWS"})) {
            ++start;
        }
        if (endsList)
            break;
    }
    return items;
}

} // namespace tovra::completion
