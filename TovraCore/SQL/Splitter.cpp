#include "TovraCore/SQL/Splitter.h"

#include "TovraCore/SQL/Words.h"

#include <array>

namespace tovra::SQL {

namespace {

using Kind = SQLToken::Kind;
using Token = SQLScanner::Token;

/// A quote or a comment is read this much at a time, so that reading can pause inside one that goes on for megabytes.
constexpr qsizetype stretchLength = 16 * 1024;

SQLScanner stretchedScanner(QStringView script, bool backslashEscapes)
{
    SQLScanner scanner(script, backslashEscapes);
    scanner.setLongestToken(stretchLength);
    return scanner;
}

const WordSet statementStarters(
    "SELECT WITH INSERT UPDATE DELETE REPLACE CREATE ALTER DROP TRUNCATE RENAME SHOW DESCRIBE DESC EXPLAIN USE SET "
    "CALL "
    "GRANT REVOKE OPTIMIZE ANALYZE CHECK REPAIR LOCK UNLOCK START BEGIN COMMIT ROLLBACK SAVEPOINT RELEASE KILL FLUSH "
    "LOAD PREPARE EXECUTE DEALLOCATE TABLE VALUES DO HANDLER INSTALL UNINSTALL PURGE RESET CHANGE STOP HELP");

/// A statement that ends in one of these is not finished.
const WordSet
    continuers("UNION INTERSECT EXCEPT ALL DISTINCT AND OR NOT XOR AS ON BY IN IS LIKE BETWEEN JOIN FROM WHERE "
               "HAVING SET VALUES INTO SELECT WHEN THEN ELSE CASE OVER PARTITION FOR DO , ( = < > + - * / %");

/// The token's text; for a code comment, the first word that it holds, and for another comment nothing.
QStringView codeOf(const Token &token)
{
    if (token.kind != Kind::comment)
        return token.text;
    if (!token.isCodeComment())
        return {};
    const auto word = std::ranges::find_if(token.text.sliced(3).begin(), token.text.end(),
                                           [](QChar unit) { return unit.isLetter(); });
    return {word, std::find_if_not(word, token.text.end(), SQLScanner::isWordUnit)};
}

/// How far past a word the look for the two tokens of code after it goes.
constexpr qsizetype lookPast = 1024 * 1024;

/// The texts of the two tokens of code after this one, or empty ones. Nothing is read inside a code comment, nor
/// past `lookPast` of white space and comments: a cut is worse than none, and without what follows there is none.
std::array<QStringView, 2> codeAfter(const Token &token, QStringView script)
{
    std::array<QStringView, 2> texts;
    if (token.isTrivia())
        return texts;
    SQLScanner scanner = stretchedScanner(script, true);
    scanner.seek(token.end());
    const qsizetype reach = token.end() + lookPast;
    for (auto &text : texts) {
        auto next = scanner.next();
        while (next && next->isTrivia() && !next->isCodeComment() && next->end() < reach)
            next = scanner.next();
        if (!next || next->isTrivia())
            break;
        text = next->text;
    }
    return texts;
}

using CodeAfter = std::function<std::array<QStringView, 2>()>;

bool isCode(const Token &token)
{
    // White space beyond the lexer's own, such as a no-break space, makes no statement either.
    return token.isTrivia() ? token.isCodeComment() : !token.text[0].isSpace() || !token.text.trimmed().isEmpty();
}

/// The new delimiter, if the token begins a DELIMITER line; else empty.
QStringView delimiterCommand(const Token &token, QStringView script)
{
    if (!isKeyword(token.text, "DELIMITER"))
        return {};
    const auto isBlank = [](QChar unit) { return unit == u' ' || unit == u'\t'; };
    qsizetype lineStart = token.location;
    while (lineStart > 0 && isBlank(script[lineStart - 1]))
        --lineStart;
    const QStringView rest = script.sliced(token.end());
    const auto first = std::ranges::find_if_not(rest, isBlank);
    if ((lineStart > 0 && script[lineStart - 1] != u'\n') || first == rest.begin())
        return {};
    const auto endsIt = [](QChar unit) { return unit == u' ' || unit == u'\n' || unit == u'\r'; };
    return QStringView(first, std::find_if(first, rest.end(), endsIt)).trimmed();
}

} // namespace

/// What the blank-line rule needs to know of the statement so far, kept as it goes so that splitting stays linear.
class Splitter::Segment
{
public:
    qsizetype codeLocation = -1;
    /// Where the last unit other than white space ends, and where it ended at the first blank line.
    qsizetype textEnd = -1;
    qsizetype textEndAtBlankLine = -1;
    /// The first line feed of the first and of the last stretch of blank lines since the last code.
    qsizetype firstBlankLine = -1;
    qsizetype lastBlankLine = -1;

    /// The first line feed since the statement before, until the code.
    qsizetype lineFeed = -1;

    bool hasCode() const { return codeLocation >= 0; }

    /// Takes any token before the code, which a line feed may be in.
    void addLeading(const Token &token)
    {
        if (lineFeed >= 0 || hasCode())
            return;
        if (const qsizetype at = token.text.indexOf(u'\n'); at >= 0)
            lineFeed = token.location + at;
    }

    /// Takes a token other than white space: a comment, or a quote left open, can end in white space too.
    void addText(const Token &token)
    {
        qsizetype length = token.text.size();
        while (length > 0 && SQLScanner::isWhitespace(token.text[length - 1].unicode()))
            --length;
        if (length > 0)
            textEnd = token.location + length;
    }
    bool isMidExpression() const { return m_depth > 0 || continuers.contains(m_last); }

    /// Takes a token of a run of white space, which may come as several: a blank line is two line feeds of one run.
    void addWhitespace(const Token &token)
    {
        if (m_isRunBlank)
            return;
        const qsizetype first = m_runLineFeed < 0 ? token.text.indexOf(u'\n') : -1;
        if (first >= 0)
            m_runLineFeed = token.location + first;
        if (m_runLineFeed < 0 || token.text.indexOf(u'\n', first + 1) < 0)
            return;
        m_isRunBlank = true;
        lastBlankLine = m_runLineFeed;
        if (firstBlankLine < 0) {
            firstBlankLine = lastBlankLine;
            textEndAtBlankLine = textEnd;
        }
    }

    /// Ends the run of white space, at any other token.
    void endWhitespace()
    {
        m_runLineFeed = -1;
        m_isRunBlank = false;
    }

    /// The segment of a statement that starts at that blank line, with nothing but comments and white space after it.
    static Segment fromBlankLine(qsizetype lineFeed)
    {
        Segment segment;
        segment.firstBlankLine = segment.lastBlankLine = lineFeed;
        return segment;
    }

    void addCode(const Token &token)
    {
        const QStringView code = codeOf(token);
        if (!hasCode())
            codeLocation = token.location;
        addText(token);
        if (m_verb.isNull())
            addPrefixOrVerb(code);
        else if (m_depth == 0 && token.kind != Kind::symbol)
            addWord(code);
        if (token.isSymbol('('))
            ++m_depth;
        else if (token.isSymbol(')') && m_depth > 0)
            --m_depth;
        ++m_count;
        m_last = code;
        firstBlankLine = lastBlankLine = -1;
    }

    /// Keeps copies of its own of the words that it points at in the script, which an edit may then move.
    void keepWords()
    {
        for (auto [view, kept] : {std::pair(&m_verb, &m_keptVerb), std::pair(&m_last, &m_keptLast)}) {
            if (!view->isEmpty() && view->data() != kept->constData()) {
                *kept = view->toString();
                *view = *kept;
            }
        }
    }

    /// Whether a blank line ends the statement when `next` follows it, and then the two tokens that `after` gives,
    /// which it looks for only if it must.
    bool endsBefore(QStringView next, const CodeAfter &after) const
    {
        if (!hasCode())
            return true;
        if (m_verb.isNull() || m_isRoutine || isMidExpression() || isOneOf(m_verb, {"BEGIN", "DECLARE"}))
            return false;
        if (!next.isEmpty() && continues(next, after))
            return false;
        return m_hasBody || !(isKeyword(m_verb, "WITH") || beginsBody(next));
    }

private:
    /// Whether a word that can begin a statement goes on with this one instead: a wrong cut is worse than none.
    bool continues(QStringView next, const CodeAfter &after) const
    {
        // WITH GRANT OPTION, WITH ROLLUP and WITH CHECK OPTION, unlike WITH c AS (…).
        if (isKeyword(next, "WITH")) {
            const auto [first, second] = after();
            if (!isKeyword(first, "RECURSIVE") && !isOneOf(second, {"AS", "("}))
                return true;
        }
        if (isKeyword(next, "LOCK") && !isOneOf(after()[0], {"TABLE", "TABLES"}))
            return true;
        if (isOneOf(next, {"DESC", "ASC"}) && m_hasBy)
            return true;
        if (isKeyword(m_verb, "CREATE"))
            return isOneOf(next, {"SELECT", "WITH", "REPLACE", "TABLE", "VALUES"});
        if (isKeyword(m_verb, "ALTER"))
            return isOneOf(next, {"DROP", "ADD", "MODIFY", "CHANGE", "RENAME", "ALTER", "LOCK", "ANALYZE", "CHECK",
                                  "OPTIMIZE", "REPAIR", "TRUNCATE", "SET", "WITH"});
        if (isKeyword(m_verb, "LOAD"))
            return isOneOf(next, {"REPLACE", "SET"});
        return false;
    }

    /// EXPLAIN and its options stand before the verb.
    void addPrefixOrVerb(QStringView code)
    {
        const bool isPrefix = m_count == 0 ? isOneOf(code, {"EXPLAIN", "DESCRIBE", "DESC", "ANALYZE"})
                                           : isOneOf(code, {"ANALYZE", "EXTENDED", "PARTITIONS", "FORMAT", "="})
                                                 || isKeyword(m_last, "=");
        if (!isPrefix)
            m_verb = code;
    }

    void addWord(QStringView word)
    {
        m_hasBy |= isKeyword(word, "BY");
        if (m_hasBody)
            return;
        m_hasBody = beginsBody(word);
        if (!isOneOf(m_verb, {"CREATE", "ALTER"}))
            return;
        m_hasDefiner |= isKeyword(word, "DEFINER");
        m_isRoutine = (m_count < 6 || m_hasDefiner) && isKeyword(m_verb, "CREATE")
                      && isOneOf(word, {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT"});
        m_hasBody = m_isRoutine || isOneOf(word, {"TABLE", "VIEW"});
    }

    /// Whether the word begins the part that the verb can't do without.
    bool beginsBody(QStringView word) const
    {
        if (isKeyword(m_verb, "WITH"))
            return isOneOf(word, {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "TABLE", "VALUES"});
        if (isOneOf(m_verb, {"INSERT", "REPLACE"}))
            return isOneOf(word, {"VALUES", "VALUE", "SELECT", "SET", "TABLE"});
        return isKeyword(m_verb, "UPDATE") && isKeyword(word, "SET");
    }

    QStringView m_verb;
    QStringView m_last;
    QString m_keptVerb; ///< what they point at, once the script may go elsewhere
    QString m_keptLast;
    qsizetype m_count = 0;
    qsizetype m_depth = 0;
    bool m_hasBody = false;
    bool m_hasBy = false;
    bool m_hasDefiner = false;
    bool m_isRoutine = false;
    qsizetype m_runLineFeed = -1; ///< the first line feed of the run of white space that the last token was in
    bool m_isRunBlank = false;    ///< whether that run holds a blank line
};

Splitter::Splitter(QStringView script, bool backslashEscapes)
    : m_script(script), m_backslashEscapes(backslashEscapes), m_scanner(stretchedScanner(script, backslashEscapes))
{}

Splitter::Splitter(Splitter &&) noexcept = default;
Splitter &Splitter::operator=(Splitter &&) noexcept = default;
Splitter::~Splitter() = default;

void Splitter::resume(const StatementRange &statement)
{
    m_start = statement.location;
    m_delimiter = statement.delimiter;
    m_paused.reset();
    m_goesOnAt = -1;
    // What lies before the statement isn't read again.
    m_lineFeedBefore = statement.lineFeed < statement.location ? statement.lineFeed : -1;
}

void Splitter::holdUpTo(qsizetype pauseAt, qsizetype heldUpTo)
{
    m_pauseAt = pauseAt;
    m_heldUpTo = heldUpTo;
}

void Splitter::rebase(QStringView script)
{
    m_script = script;
    m_scanner = stretchedScanner(script, m_backslashEscapes);
}

std::optional<StatementRange> Splitter::next()
{
    return next(std::chrono::steady_clock::time_point::max());
}

std::optional<StatementRange> Splitter::next(std::chrono::steady_clock::time_point until)
{
    constexpr qsizetype unheld = std::numeric_limits<qsizetype>::max();
    if (m_heldUpTo != unheld && m_start >= m_pauseAt && !isPaused()) {
        m_paused = std::make_unique<Segment>();
        m_pausedAt = m_start;
        m_pausedOpen = SQLScanner::Open::nothing;
        return std::nullopt;
    }
    while (m_start < m_script.size()) {
        if (auto range = scanSegment(until))
            return range;
        if (isPaused())
            break;
    }
    return std::nullopt;
}

std::optional<StatementRange> Splitter::cut(const Segment &segment, qsizetype end, qsizetype nextStart,
                                            qsizetype textEnd)
{
    const qsizetype start = std::exchange(m_start, nextStart);
    // A stretch without code, such as a DELIMITER line, lies between the statement before and the next.
    if (!segment.hasCode()) {
        m_lineFeedBefore = segment.lineFeed;
        return std::nullopt;
    }
    const qsizetype lineFeed = segment.lineFeed < segment.codeLocation ? segment.lineFeed : -1;
    return StatementRange{.location = start,
                          .length = end - start,
                          .codeLocation = segment.codeLocation,
                          .textEnd = textEnd,
                          .delimiter = m_delimiter,
                          .lineFeed = lineFeed};
}

qsizetype Splitter::findDelimiter(const Token &token) const
{
    // A delimiter is taken as it stands, also one such as /*!*/; or 'a' that reads as a comment or a string.
    if (m_script.sliced(token.location).startsWith(m_delimiter))
        return token.location;
    if (token.kind != Kind::word && token.kind != Kind::number && token.kind != Kind::symbol)
        return -1;
    // A delimiter such as $$ may begin in the middle of a word.
    for (qsizetype i = token.location; i < token.end(); ++i) {
        if (m_script[i] == m_delimiter[0] && m_script.sliced(i).startsWith(m_delimiter))
            return i;
    }
    return -1;
}

std::optional<StatementRange> Splitter::scanSegment(std::chrono::steady_clock::time_point until)
{
    // How many tokens are read between two looks at the time, in a statement that is this long so far.
    constexpr int tokensPerLook = 512;
    constexpr qsizetype longStatement = 64 * 1024;
    const std::unique_ptr<Segment> paused = std::move(m_paused);
    const qsizetype goesOnAt = std::exchange(m_goesOnAt, -1);
    Segment segment = paused ? *paused : goesOnAt >= 0 ? Segment::fromBlankLine(m_start) : Segment();
    if (!paused)
        segment.lineFeed = std::exchange(m_lineFeedBefore, -1);
    const bool blankLinesSplit = m_delimiter == u';';
    // A parenthesis after a blank line may open the columns of the table just named.
    const auto endsAtBlankLine = [&](const Token *next) {
        const QStringView code = next ? codeOf(*next) : QStringView();
        if (segment.firstBlankLine < 0 || !(code.isEmpty() || startsStatement(code)))
            return false;
        return segment.endsBefore(code,
                                  [&] { return next ? codeAfter(*next, m_script) : std::array<QStringView, 2>{}; });
    };
    // A reading that goes on reads a token at least before its time can be up, so that it gets on.
    const qsizetype resumesAt = paused ? m_pausedAt : goesOnAt >= 0 ? goesOnAt : m_start;
    m_scanner.seek(resumesAt, paused ? m_pausedOpen : SQLScanner::Open::nothing);
    for (int count = 1; auto token = m_scanner.next(); ++count) {
        // The rest of a long quote or comment is no token of its own, and the time is looked at after each stretch,
        // of those and of a long run of white space.
        const bool goesOn = token->continues != SQLScanner::Open::nothing;
        const bool isStretch = goesOn || token->text.size() == stretchLength;
        const bool isPastHeld = token->location >= m_pauseAt || token->end() >= m_heldUpTo;
        if (isPastHeld
            || ((isStretch || count % tokensPerLook == 0) && token->location - m_start >= longStatement
                && token->location > resumesAt && std::chrono::steady_clock::now() >= until)) {
            m_paused = std::make_unique<Segment>(segment);
            m_paused->keepWords();
            m_pausedAt = token->location;
            m_pausedOpen = token->continues;
            return std::nullopt;
        }
        segment.addLeading(*token);
        if (goesOn) {
            segment.addText(*token);
            continue;
        }
        if (token->kind != Kind::whitespace)
            segment.endWhitespace();
        else if (blankLinesSplit)
            segment.addWhitespace(*token);
        const qsizetype delimiter = findDelimiter(*token);
        if (delimiter < 0 && !isCode(*token)) {
            if (token->kind != Kind::whitespace)
                segment.addText(*token);
            continue;
        }

        if (endsAtBlankLine(&*token)) {
            // The next one goes on from this token, without reading again what lies before it, which the script
            // that a paused reading goes on in may no longer hold.
            if (segment.hasCode()) {
                m_goesOnAt = token->location;
                m_lineFeedBefore = segment.firstBlankLine;
                return cut(segment, segment.firstBlankLine, segment.lastBlankLine, segment.textEndAtBlankLine);
            }
            m_start = segment.lastBlankLine;
        }
        // In the middle of a statement the word is a column's name.
        if (const QStringView command = delimiterCommand(*token, m_script);
            !command.isEmpty() && !segment.isMidExpression()) {
            const qsizetype lineEnd = m_script.indexOf(u'\n', token->end());
            auto range = cut(segment, token->location, lineEnd < 0 ? m_script.size() : lineEnd, segment.textEnd);
            m_delimiter = command.toString();
            return range;
        }
        if (delimiter >= 0) {
            if (!m_script.sliced(token->location, delimiter - token->location).trimmed().isEmpty())
                segment.addCode(*token);
            auto range = cut(segment, delimiter, delimiter + m_delimiter.size(), std::min(segment.textEnd, delimiter));
            if (range)
                range->isTerminated = true;
            return range;
        }
        segment.addCode(*token);
    }
    const bool endsAtBlank = endsAtBlankLine(nullptr);
    return cut(segment, endsAtBlank ? segment.firstBlankLine : m_script.size(), m_script.size(),
               endsAtBlank ? segment.textEndAtBlankLine : segment.textEnd);
}

Statement StatementRange::in(QStringView script) const
{
    return {script.sliced(location, length).trimmed().toString(), location, length};
}

std::deque<StatementRange> StatementFinder::invalidate(qsizetype position)
{
    // The last one is always read again, since where it ends can depend on what follows it.
    const auto kept = std::ranges::partition_point(
        m_known, [&](const StatementRange &known) { return known.end() + known.delimiter.size() < position; });
    std::deque<StatementRange> dropped;
    if (kept - m_known.begin() < m_known.end() - kept) {
        // The few that stay move to a deque of their own.
        std::deque<StatementRange> staying(std::make_move_iterator(m_known.begin()), std::make_move_iterator(kept));
        dropped = std::exchange(m_known, std::move(staying));
    } else {
        dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(m_known.end()));
        m_known.erase(kept, m_known.end());
    }
    // The token before where the reading paused can reach up to there.
    constexpr qsizetype lookahead = 3;
    if (m_reading && position < m_reading->readUpTo() + lookahead)
        m_reading.reset();
    m_hasReadAll = false;
    m_isLastRead = false;
    return dropped;
}

bool StatementFinder::reaches(qsizetype cursor) const
{
    return m_hasReadAll || (!m_known.empty() && m_known.back().end() >= cursor);
}

bool StatementFinder::knows(qsizetype cursor) const
{
    return m_hasReadAll || (m_known.size() >= 2 && m_known[m_known.size() - 2].end() >= cursor)
           || (m_isLastRead && reaches(cursor));
}

qsizetype StatementFinder::readsFrom() const
{
    return m_reading ? m_reading->readUpTo() : m_known.empty() ? 0 : m_known.back().location;
}

std::optional<qsizetype> StatementFinder::pausedAt() const
{
    return m_reading ? std::optional(m_reading->readUpTo()) : std::nullopt;
}

bool StatementFinder::readTowards(qsizetype cursor, QStringView script, std::chrono::steady_clock::time_point until,
                                  qsizetype pauseAt, qsizetype heldUpTo)
{
    // The last one is read again unless the one before reaches the cursor: one statement's work.
    if (knows(cursor))
        return true;
    // A long statement is read a stretch at a time, from where the last call paused.
    Splitter splitter = m_reading ? std::move(*m_reading) : Splitter(script, m_backslashEscapes);
    const bool isPaused = m_reading.has_value();
    m_reading.reset();
    // The time runs out only past the statement read again, so that the reading gets on.
    const std::size_t known = m_known.size() + isPaused;
    splitter.holdUpTo(pauseAt, heldUpTo);
    if (isPaused) {
        splitter.rebase(script);
    } else if (!m_known.empty()) {
        splitter.resume(m_known.back());
        m_known.pop_back();
    }
    while (m_known.empty() || m_known.back().end() < cursor) {
        const auto range = splitter.next(until);
        if (splitter.isPaused()) {
            m_reading = std::move(splitter);
            return false;
        }
        if (!range) {
            m_hasReadAll = true;
            break;
        }
        m_known.push_back(*range);
        m_isLastRead = true;
        if (m_known.size() > known && std::chrono::steady_clock::now() >= until)
            return reaches(cursor);
    }
    return true;
}

std::optional<StatementRange> StatementFinder::at(qsizetype cursor, QStringView script)
{
    readTowards(cursor, script, std::chrono::steady_clock::time_point::max());
    return chosen(cursor);
}

std::optional<StatementRange> StatementFinder::chosen(qsizetype cursor) const
{
    if (m_known.empty())
        return std::nullopt;

    const auto found = std::ranges::lower_bound(m_known, cursor, {}, &StatementRange::end);
    if (found == m_known.begin())
        return *found;
    const StatementRange &before = found[-1];
    if (found == m_known.end() || cursor < found->location)
        return before;
    // Unless a line feed comes between the one before and the cursor.
    const bool trailsTheOneBefore = cursor < found->codeLocation && (found->lineFeed < 0 || found->lineFeed >= cursor);
    return trailsTheOneBefore ? before : *found;
}

std::vector<Statement> split(const QString &script, bool backslashEscapes)
{
    std::vector<Statement> statements;
    Splitter splitter(script, backslashEscapes);
    while (const auto range = splitter.next())
        statements.push_back(range->in(script));
    return statements;
}

std::optional<Statement> statement(qsizetype cursor, const QString &script, bool backslashEscapes)
{
    const auto range = StatementFinder(backslashEscapes).at(cursor, script);
    return range ? std::optional(range->in(script)) : std::nullopt;
}

Statement trimmedRange(const Statement &statement, const QString &script)
{
    const qsizetype offset = QStringView(script).mid(statement.location, statement.length).indexOf(statement.text);
    return offset < 0 ? statement : Statement{statement.text, statement.location + offset, statement.text.size()};
}

bool startsStatement(QStringView word)
{
    return statementStarters.contains(word);
}

} // namespace tovra::SQL
