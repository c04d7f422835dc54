#include "TovraCore/SQL/Formatter.h"

#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/SQL/TokenList.h"
#include "TovraCore/SQL/Words.h"

namespace tovra::SQLFormatter {

namespace {

using SQL::isKeyword;
using SQL::isOneOf;
using Kind = SQLToken::Kind;
using Token = SQLScanner::Token;

/// Longer phrases come before their prefixes.
const std::vector<std::vector<std::string_view>> clauses = {
    {"SELECT"},       {"FROM"},          {"WHERE"},           {"GROUP", "BY"},           {"ORDER", "BY"},
    {"HAVING"},       {"LIMIT"},         {"OFFSET"},          {"UNION", "ALL"},          {"UNION"},
    {"VALUES"},       {"SET"},           {"ON", "DUPLICATE"}, {"LEFT", "OUTER", "JOIN"}, {"RIGHT", "OUTER", "JOIN"},
    {"LEFT", "JOIN"}, {"RIGHT", "JOIN"}, {"INNER", "JOIN"},   {"CROSS", "JOIN"},         {"STRAIGHT_JOIN"},
    {"JOIN"},         {"WINDOW"}};

const SQL::WordSet reservedKeywords(
    "SELECT FROM WHERE AND OR NOT NULL IS IN LIKE BETWEEN AS ON JOIN LEFT RIGHT INNER OUTER CROSS GROUP BY ORDER "
    "HAVING "
    "LIMIT UNION ALL DISTINCT INSERT INTO VALUES UPDATE SET DELETE CREATE TABLE ALTER DROP INDEX CASE WHEN THEN ELSE "
    "ASC "
    "DESC EXISTS WITH RECURSIVE OVER PARTITION KEY PRIMARY DEFAULT IF REPLACE IGNORE TRUE FALSE INTERVAL USING "
    "STRAIGHT_JOIN CONVERT");
const SQL::WordSet functions("COUNT SUM AVG MIN MAX COALESCE IFNULL CONCAT NOW CAST");
const SQL::WordSet beforeNames("FROM JOIN INTO INSERT REPLACE UPDATE TABLE VIEW EXISTS REFERENCES WITH RECURSIVE TO");

/// Lays out the tokens of one statement, which hold no white space.
class Layout
{
public:
    explicit Layout(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    QString text()
    {
        for (; m_index < m_tokens.size(); ++m_index)
            addToken();
        return m_text;
    }

private:
    Token at(qsizetype offset) const { return m_tokens[m_index + offset]; }
    bool touchesPrevious(qsizetype offset = 0) const { return at(offset - 1).end() == at(offset).location; }

    void addToken()
    {
        const Token token = at(0);
        const bool startsClause = m_clauseWordsLeft == 0 && findClause();
        const bool isUpper = m_clauseWordsLeft > 0 || isKeywordHere();
        m_clauseWordsLeft -= m_clauseWordsLeft > 0;
        m_hasBlock |= isOneOf(token.text, {"CASE", "BEGIN"});
        if (token.isSymbol(')') && m_depth > 0)
            --m_depth;

        if (m_index > 0)
            addSeparator(startsClause, isUpper && isOneOf(token.text, {"AND", "OR"}) && !belongsToBetween());
        // The blanks at the end of a line comment would be trimmed away when it ends the text.
        const QStringView text = token.isLineComment() ? token.text.trimmed() : token.text;
        m_text += isUpper ? text.toString().toUpper() : text.toString();
        m_depth += token.isSymbol('(');
    }

    void addSeparator(bool startsClause, bool startsCondition)
    {
        if (mustTouchPrevious())
            return;
        const bool afterComment = at(-1).isLineComment();
        // An empty line before the first word of a statement would cut this one in two.
        if (afterComment && (startsClause || startsCondition) && !SQL::startsStatement(at(0).text))
            m_text += u'\n';
        if (afterComment || startsClause || startsCondition)
            m_text += u'\n' + QString(2 * (m_depth + startsCondition), u' ');
        else if (!hugsPrevious())
            m_text += u' ';
    }

    /// Where a blank would change the meaning: @v, 'u'@'h', :id, x'0A', 1e-5, 1--1, t.2nd and .5.
    bool mustTouchPrevious() const
    {
        const Token token = at(0), previous = at(-1);
        if (previous.isSymbol('-') && at(-2).isSymbol('-') && touchesPrevious(-1))
            return true;
        if (!touchesPrevious() || token.isTrivia() || previous.isTrivia())
            return false;
        const auto isExponentSign = [this](qsizetype offset) {
            return isOneOf(at(offset).text, {"+", "-"}) && at(offset - 1).kind == Kind::number
                   && at(offset - 1).text.endsWith(u'e', Qt::CaseInsensitive) && touchesPrevious(offset);
        };
        const bool followsOperand = previous.kind != Kind::symbol && !reservedKeywords.contains(previous.text);
        return isOneOf(previous.text, {"@", ".", "\\"}) || (previous.isSymbol(':') && token.kind == Kind::word)
               || (isOneOf(token.text, {"@", "."}) && followsOperand)
               || (token.isSymbol(':') && followsOperand && !at(1).isSymbol('='))
               || (token.kind == Kind::string && previous.kind == Kind::word && followsOperand) || isExponentSign(0)
               || isExponentSign(-1);
    }

    bool hugsPrevious() const
    {
        const Token token = at(0), previous = at(-1);
        if (previous.isSymbol('(') || token.isSymbol(')') || token.isSymbol(','))
            return true;
        if (token.isSymbol('('))
            return touchesPrevious() && previous.isName();
        // A dot that touched a name stays with it, since the name was read as a qualifier, not as a keyword.
        if (token.isSymbol('.'))
            return isQualifyingDot(0) || (touchesPrevious() && previous.isName());
        if (previous.isSymbol('.'))
            return isQualifyingDot(-1) || (touchesPrevious() && token.isName());
        // The characters of one operator, such as <= or ->>.
        const bool startsOperand =
            token.isSymbol('@') || (token.isSymbol(':') && at(1).kind == Kind::word && !previous.isSymbol(':'));
        return touchesPrevious() && token.kind == Kind::symbol && previous.kind == Kind::symbol && !startsOperand
               && !isOneOf(previous.text, {")", ","});
    }

    bool isQualifyingDot(qsizetype offset) const
    {
        const auto isPlainName = [](const Token &token) {
            return token.isName() && !reservedKeywords.contains(token.text);
        };
        return isPlainName(at(offset - 1)) && (isPlainName(at(offset + 1)) || at(offset + 1).isSymbol('*'));
    }

    /// False for the parts of a qualified name, and for the name of a variable or a parameter.
    bool isInKeywordPosition() const
    {
        const bool isQualifier = at(1).isSymbol('.') && (touchesPrevious(1) || isQualifyingDot(1));
        return at(0).kind == Kind::word && !isQualifier && !at(-1).isSymbol('.')
               && !(touchesPrevious() && isOneOf(at(-1).text, {"@", ":"}));
    }

    /// A word that isn't reserved may be the name of a table, whose letter case matters. So it counts only where it
    /// can't be one.
    bool isKeywordHere() const
    {
        const QStringView word = at(0).text;
        if (!isInKeywordPosition())
            return false;
        if (reservedKeywords.contains(word))
            return true;
        if (isKeyword(word, "VIEW"))
            return isOneOf(at(-1).text, {"CREATE", "REPLACE", "ALTER", "DROP", "DEFINER", "INVOKER"});
        if (beforeNames.contains(at(-1).text))
            return false;
        if (isKeyword(word, "OFFSET"))
            return at(1).kind == Kind::number || isOneOf(at(1).text, {"?", ":"});
        if (isKeyword(word, "WINDOW"))
            return isKeyword(at(2).text, "AS") && at(3).isSymbol('(');
        if (isKeyword(word, "END"))
            return m_hasBlock && !isOneOf(at(-1).text, {"AS", ","});
        return functions.contains(word) && at(1).isSymbol('(');
    }

    bool findClause()
    {
        // A join condition may begin with a column named duplicate.
        if (!isKeywordHere() || (isKeyword(at(0).text, "ON") && !isKeyword(at(2).text, "KEY")))
            return false;
        for (const auto &phrase : clauses) {
            qsizetype offset = 0;
            if (std::ranges::all_of(phrase,
                                    [&](std::string_view word) { return isKeyword(at(offset++).text, word); })) {
                m_clauseWordsLeft = offset;
                return true;
            }
        }
        return false;
    }

    bool belongsToBetween() const
    {
        for (qsizetype offset = -1; offset >= -4 && !isOneOf(at(offset).text, {"AND", "OR", "WHERE"}); --offset) {
            if (isKeyword(at(offset).text, "BETWEEN"))
                return true;
        }
        return false;
    }

    SQL::TokenList m_tokens;
    QString m_text;
    qsizetype m_index = 0;
    qsizetype m_depth = 0;
    qsizetype m_clauseWordsLeft = 0;
    bool m_hasBlock = false;
};

QString formatStatement(QStringView script, qsizetype start, qsizetype end, const QString &delimiter,
                        bool backslashEscapes)
{
    // Whether two dashes begin a comment depends on what follows, so the scanner must see past the end.
    std::vector<Token> tokens;
    SQLScanner scanner(script, backslashEscapes);
    scanner.seek(start);
    for (qsizetype position = start; position < end;) {
        Token token = *scanner.next();
        token.text = token.text.left(end - token.location);
        position = token.end();
        if (token.kind != Kind::whitespace)
            tokens.push_back(token);
    }
    if (scanner.open() != SQLScanner::Open::nothing)
        return Layout(tokens).text();

    // The delimiter goes before the comments that end the statement.
    auto comments = tokens.end();
    while (comments != tokens.begin() && comments[-1].isTrivia() && !comments[-1].isCodeComment())
        --comments;
    QString text = Layout({tokens.begin(), comments}).text();
    if (delimiter != u';' && (delimiter.contains(text.back()) || text.back() == u'/'))
        text += u' ';
    text += delimiter;
    // Those up to the first line comment stay on the delimiter's line; the rest stand apart, as they would if the
    // delimiter had been written before them.
    const auto firstLine = std::ranges::find_if(comments, tokens.end(), &Token::isLineComment);
    const auto apart = firstLine == tokens.end() ? firstLine : firstLine + 1;
    if (comments != apart)
        text += u' ' + Layout({comments, apart}).text();
    return apart == tokens.end() ? text : text + "\n\n" + Layout({apart, tokens.end()}).text();
}

/// The length of the comments that follow on the text's first line, with the blanks before them; 0 when there are
/// none. They stay behind the delimiter, where formatting puts the comments that end a statement.
qsizetype trailingCommentLength(QStringView text)
{
    qsizetype length = 0;
    SQLScanner scanner(text);
    while (const auto token = scanner.next()) {
        if (token->kind == Kind::comment && !token->isCodeComment() && scanner.open() == SQLScanner::Open::nothing)
            length = token->end();
        else if (token->kind != Kind::whitespace || token->text.contains(u'\n'))
            break;
        if (token->isLineComment())
            break;
    }
    return length;
}

QStringList delimitersOf(QStringView script, bool backslashEscapes)
{
    QStringList delimiters;
    SQL::Splitter splitter(script, backslashEscapes);
    while (const auto range = splitter.next())
        delimiters << range->delimiter;
    return delimiters;
}

/// One pass, which may leave a text that another pass lays out differently: what the splitter makes of comments and
/// blank lines depends on what they stand next to.
QString formatOnce(const QString &script, bool backslashEscapes)
{
    const QStringView source = script;
    QStringList blocks;
    qsizetype position = 0;
    // What stands between statements (comments, DELIMITER lines) stays as it is.
    const auto keepUpTo = [&](qsizetype end) {
        const QStringView gap = source.sliced(position, std::max(end - position, qsizetype(0))).trimmed();
        if (gap.count(u';') < gap.size())
            blocks << gap.toString();
        position = std::max(position, end);
    };

    SQL::Splitter splitter(script, backslashEscapes);
    while (const auto range = splitter.next()) {
        keepUpTo(range->location);
        blocks << formatStatement(source, position, range->end(), range->delimiter, backslashEscapes);
        position = range->end() + (range->isTerminated ? range->delimiter.size() : 0);
        const qsizetype commentLength = trailingCommentLength(source.sliced(position));
        if (commentLength > 0 && blocks.back().endsWith(range->delimiter)) {
            blocks.back() += u' ' + source.sliced(position, commentLength).trimmed().toString();
            position += commentLength;
        }
    }
    keepUpTo(source.size());

    // Moving the word DELIMITER to the start of a line, for one, would cut the script differently.
    const QString formatted = blocks.join("\n\n");
    return delimitersOf(formatted, backslashEscapes) == delimitersOf(script, backslashEscapes) ? formatted : script;
}

} // namespace

QString format(const QString &script, bool backslashEscapes)
{
    // Passes until the layout holds, so that formatting what was formatted changes nothing. One that never settles
    // leaves the script as it was.
    constexpr int maxPasses = 4;
    QString formatted = formatOnce(script, backslashEscapes);
    for (int pass = 1; pass < maxPasses; ++pass) {
        QString again = formatOnce(formatted, backslashEscapes);
        if (again == formatted)
            return formatted;
        formatted = std::move(again);
    }
    return script;
}

} // namespace tovra::SQLFormatter
