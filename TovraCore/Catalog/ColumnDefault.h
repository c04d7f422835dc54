#pragma once

#include "TovraCore/Server/ServerFlavor.h"

#include <optional>

namespace tovra {

/// A column's default, the same whichever server described it.
struct ColumnDefault
{
    enum class Kind {
        none,
        null,
        value,      ///< `text` is the value itself, to be written as a string literal
        expression, ///< `text` is SQL, such as current_timestamp() or b'101'
    };

    /// One row of information_schema.COLUMNS.
    struct Source
    {
        std::optional<QString> columnDefault;
        QString columnType;
        QString extra;
        bool nullable = false;
    };

    Kind kind = Kind::none;
    QString text;

    /// MariaDB reports SQL text (`'abc'` with its quotes, the word NULL); MySQL the bare value, with a mark in EXTRA
    /// for an expression.
    static ColumnDefault decode(const Source &source, const ServerFlavor &flavor);
    bool operator==(const ColumnDefault &) const = default;
};

} // namespace tovra
