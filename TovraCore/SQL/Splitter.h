#pragma once

#include <QString>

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
std::vector<Statement> split(const QString &script);

/// The statement under the cursor, or the one before it when the cursor is in a gap.
std::optional<Statement> statement(qsizetype cursor, const QString &script);

} // namespace tovra::SQL
