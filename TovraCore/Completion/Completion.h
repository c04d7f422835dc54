#pragma once

#include "TovraCore/Base/Enum.h"

namespace tovra {

/// One entry of the completion list.
struct Completion
{
    enum class Kind { keyword, function, schema, table, view, column, join, snippet };

    QString label; ///< shown, and matched against what was typed
    QString insert;
    Kind kind = Kind::keyword;
    QString detail;
    qint64 score = 0; ///< higher comes first

    /// The name of its icon.
    QString symbol() const;
    bool operator==(const Completion &) const = default;
};

constexpr auto enumCases(Completion::Kind)
{
    struct Row
    {
        Completion::Kind value;
        const char *raw;
        const char *symbol;
    };
    using enum Completion::Kind;
    return std::to_array<Row>({
        {keyword, "keyword", "textformat"},
        {function, "function", "function"},
        {schema, "schema", "cylinder"},
        {table, "table", "tablecells"},
        {view, "view", "eye"},
        {column, "column", "list.bullet.indent"},
        {join, "join", "arrow.triangle.merge"},
        {snippet, "snippet", "text.insert"},
    });
}

inline QString Completion::symbol() const
{
    return enumCase(kind).symbol;
}

/// What the cursor's position expects.
struct CompletionContext
{
    enum class Kind { qualified, statementStart, table, schema, column, afterTable, general };

    Kind kind = Kind::general;
    QString qualifier; ///< for `qualified`: the name before the dot

    bool operator==(const CompletionContext &) const = default;
};

struct CompletionResult
{
    /// What a chosen item replaces: the partial word up to the cursor, with its opening backtick.
    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;

        bool operator==(const Range &) const = default;
    };

    Range replace;
    std::vector<Completion> items;
    CompletionContext context;
};

} // namespace tovra
