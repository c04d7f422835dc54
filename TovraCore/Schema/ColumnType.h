#pragma once

#include <QStringList>

#include <optional>

namespace tovra {

/// A column type read as the server reads it, from information_schema's COLUMN_TYPE or from what a user typed. Pure.
struct ColumnType
{
    /// In lower case, with its synonyms resolved: "integer" is "int", "numeric" is "decimal", "real" is "double",
    /// "bool" is "tinyint", "character varying" is "varchar", "long varchar" is "mediumtext".
    QString name;
    std::optional<qint64> length; ///< the first number in parentheses, or the one a synonym implies
    std::optional<int> scale;     ///< the second
    QStringList values;           ///< of an ENUM or SET, unquoted
    bool isUnsigned = false;
    QString charset; ///< as written after the type; usually empty
    QString collation;

    /// Never fails: what it can't read ends the type.
    static ColumnType parse(const QString &text);
    /// Whether the text is a type written whole, as the server would take it: a name, perhaps its sizes or quoted
    /// values in parentheses that close, and names such as "unsigned" or "character set utf8mb4". Half-typed text such
    /// as "varchar(" or "", and a comment, which would change the statement the type goes into, are not.
    static bool isWellFormed(const QString &text);

    bool operator==(const ColumnType &) const = default;
};

} // namespace tovra
