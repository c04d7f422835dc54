#pragma once

#include <QString>

#include <optional>

/// What one statement does, judged as the server would read it. Where that depends on the server's version or SQL
/// mode, the most cautious answer holds. Pure, and safe on any thread.
namespace tovra::SQL {

struct Risk
{
    enum class Level { none, write, destructive };

    Level level = Level::none;
    QString message;

    bool operator==(const Risk &) const = default;
};

/// The first word, in upper case.
std::optional<QString> leadingKeyword(const QString &sql);
bool returnsRows(const QString &sql);
/// An UPDATE or a DELETE, also behind WITH; putting EXPLAIN before such a statement never runs it.
bool isRowWrite(const QString &sql);
/// CALL, EXECUTE, BEGIN NOT ATOMIC, a draw from a sequence, a locking read and a call of a function that isn't
/// built in are writes here: what they do can't be told from the text.
Risk risk(const QString &sql);
/// Why the statement may not run on a read-only connection; nothing when it may. Beyond the statements that write,
/// it refuses whatever `risk` counts as a write for what it may do.
std::optional<QString> readOnlyViolation(const QString &sql);
/// Adds a LIMIT to an open-ended SELECT, and leaves every other statement as it is.
QString applyingDefaultLimit(const QString &sql, qint64 limit);

} // namespace tovra::SQL
