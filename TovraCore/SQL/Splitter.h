#pragma once

#include "TovraCore/SQL/Scanner.h"

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tovra::SQL {

/// One statement of a script. The range counts UTF-16 code units.
struct Statement
{
    QString text;
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const Statement &) const = default;
};

/// Cuts at the delimiter, which DELIMITER lines change, and at blank lines between whole statements.
std::vector<Statement> split(const QString &script, bool backslashEscapes = true);

/// The statement under the cursor, or the one before it when the cursor is in a gap. The rest of the line after a
/// delimiter is such a gap.
std::optional<Statement> statement(qsizetype cursor, const QString &script, bool backslashEscapes = true);

/// The statement with its range narrowed to its text.
Statement trimmedRange(const Statement &statement, const QString &script);

/// Whether a statement can begin with that word.
bool startsStatement(QStringView word);

/// Where a statement lies, without a copy of its text.
struct StatementRange
{
    qsizetype location = 0; ///< with the white space and comments before it
    qsizetype length = 0;   ///< without the delimiter
    qsizetype codeLocation = 0;
    qsizetype textEnd = 0;     ///< where its last unit other than white space ends, in a comment too
    QString delimiter;         ///< the one in force
    bool isTerminated = false; ///< the delimiter follows
    /// The first line feed after the statement before it, if one comes before its code; else -1.
    qsizetype lineFeed = -1;

    qsizetype end() const { return location + length; }
    Statement in(QStringView script) const;
    bool operator==(const StatementRange &) const = default;
};

/// Gives a script's statements one at a time, reading no further than it must. The script must outlive it.
class Splitter
{
public:
    explicit Splitter(QStringView script, bool backslashEscapes = true);
    Splitter(Splitter &&) noexcept;
    Splitter &operator=(Splitter &&) noexcept;
    ~Splitter();

    /// Goes on so that `next` gives that statement again.
    void resume(const StatementRange &statement);
    std::optional<StatementRange> next();
    /// As `next`, but once the time is up it may stop between two tokens of a statement, giving nothing, and then
    /// `isPaused` tells. The next call goes on from there.
    std::optional<StatementRange> next(std::chrono::steady_clock::time_point until);
    bool isPaused() const { return m_paused != nullptr; }
    /// How far a paused statement is read: an edit before there changes what was read.
    qsizetype readUpTo() const { return m_pausedAt; }
    /// Goes on in the script where it now is, which holds the same text from `readUpTo` up to a little past it.
    void rebase(QStringView script);
    /// Tells that the script holds the text only up to `heldUpTo`. The reading then pauses, as when the time is up,
    /// at the first token from `pauseAt` on, or at one that reaches what isn't held.
    void holdUpTo(qsizetype pauseAt, qsizetype heldUpTo);

private:
    class Segment;

    std::optional<StatementRange> cut(const Segment &segment, qsizetype end, qsizetype nextStart, qsizetype textEnd);
    std::optional<StatementRange> scanSegment(std::chrono::steady_clock::time_point until);
    qsizetype findDelimiter(const SQLScanner::Token &token) const;

    QStringView m_script;
    bool m_backslashEscapes;
    SQLScanner m_scanner;
    qsizetype m_start = 0;
    QString m_delimiter = ";";
    std::unique_ptr<Segment> m_paused; ///< what is known of the statement that is read so far
    qsizetype m_pausedAt = 0;
    SQLScanner::Open m_pausedOpen = SQLScanner::Open::nothing; ///< the quote or comment that it paused inside
    /// Where the statement after a blank line goes on, from the token after it; none when it starts anew.
    qsizetype m_goesOnAt = -1;
    /// The first line feed after the statement before the one that is read, when that is known before its start.
    qsizetype m_lineFeedBefore = -1;
    qsizetype m_pauseAt = std::numeric_limits<qsizetype>::max();
    qsizetype m_heldUpTo = std::numeric_limits<qsizetype>::max();
};

/// Finds the statement at a cursor in a script that is being edited. It remembers the statements before the last
/// edit, so a keystroke costs about two statements however long the script is.
class StatementFinder
{
public:
    explicit StatementFinder(bool backslashEscapes = true) : m_backslashEscapes(backslashEscapes) {}

    /// Call it for every change of the script, with the first position that changed. Returns the statements it
    /// forgets, for the caller to free: a long script's can be a million, which take longer than a frame to free.
    /// Before them it may hold the emptied husks of those it keeps. It costs about the fewer of the two.
    std::deque<StatementRange> invalidate(qsizetype position);
    /// Chooses as `SQL::statement` does.
    std::optional<StatementRange> at(qsizetype cursor, QStringView script);
    /// Where the statements that it knows end: a statement at a cursor beyond starts there or later.
    qsizetype knownUpTo() const { return m_known.empty() ? 0 : m_known.back().end(); }
    /// Whether `at` answers for the cursor reading no more than the last statement it knows.
    bool reaches(qsizetype cursor) const;
    /// Whether `at` answers for the cursor reading nothing: that last statement, which can be megabytes, is read since
    /// the last change, or the one before it reaches the cursor.
    bool knows(qsizetype cursor) const;
    /// Reads on towards the cursor until the time given, a statement at a time, and returns whether it got there.
    /// The script holds the text from `readsFrom` on: up to its end, or up to `heldUpTo`, when the reading pauses as
    /// `Splitter::holdUpTo` tells; it goes on from there at the next call, in the script that it is given then.
    bool readTowards(qsizetype cursor, QStringView script, std::chrono::steady_clock::time_point until,
                     qsizetype pauseAt = std::numeric_limits<qsizetype>::max(),
                     qsizetype heldUpTo = std::numeric_limits<qsizetype>::max());
    /// Where the next reading starts.
    qsizetype readsFrom() const;
    /// Where a reading paused, if it did.
    std::optional<qsizetype> pausedAt() const;
    /// Chooses among the statements read as `at` does, once they reach the cursor, reading nothing. Nothing when
    /// there are none.
    std::optional<StatementRange> chosen(qsizetype cursor) const;

private:
    /// A long script has millions: growing by blocks, they are never all moved at once.
    std::deque<StatementRange> m_known;
    std::optional<Splitter> m_reading; ///< of a statement after those, paused in the middle
    bool m_backslashEscapes;
    bool m_isLastRead = false; ///< whether the last one is read since the last change, which needn't be read again
    bool m_hasReadAll = false; ///< since the last change
};

} // namespace tovra::SQL
