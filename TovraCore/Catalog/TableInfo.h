#pragma once

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tovra {

struct ColumnInfo
{
    QString name;
    QString type; ///< in full, such as "int(10) unsigned"
    bool nullable = false;
    QString key; ///< "PRI", "UNI", "MUL" or empty
    /// A value without its quotes, or an expression; nothing for none and for DEFAULT NULL. For showing only.
    std::optional<QString> defaultValue;
    QString extra;
    QString comment;

    bool isPrimaryKey() const { return key == u"PRI"; }
    /// The server computes it from other columns, and refuses a value for it.
    bool isGenerated() const;
    /// `SELECT *` leaves it out.
    bool isInvisible() const { return extra.contains(u"INVISIBLE", Qt::CaseInsensitive); }
    bool operator==(const ColumnInfo &) const = default;
};

struct ForeignKey
{
    /// A column and the value that it must have.
    template <class Value>
    using Match = std::vector<std::pair<QString, Value>>;
    /// Gives a row's value by column name; nothing when it is NULL or the row has no such column.
    template <class Value>
    using Row = std::function<std::optional<Value>(const QString &)>;

    QString name;
    QStringList columns;
    QString refSchema;
    QString refTable;
    QStringList refColumns; ///< paired with `columns`

    /// What selects the row that `child` refers to; nothing when it refers to none.
    template <class Value>
    std::optional<Match<Value>> parentMatch(const Row<Value> &child) const
    {
        return match(columns, refColumns, child);
    }

    /// What selects the rows that refer to `parent`; nothing when none can.
    template <class Value>
    std::optional<Match<Value>> childMatch(const Row<Value> &parent) const
    {
        return match(refColumns, columns, parent);
    }

    bool operator==(const ForeignKey &) const = default;

private:
    template <class Value>
    static std::optional<Match<Value>> match(const QStringList &from, const QStringList &to, const Row<Value> &row)
    {
        Match<Value> pairs;
        for (qsizetype i = 0; i < from.size(); ++i) {
            auto value = row(from[i]);
            if (!value)
                return std::nullopt;
            pairs.emplace_back(to[i], std::move(*value));
        }
        return pairs;
    }
};

/// A table or a view.
struct TableInfo
{
    QString schema;
    QString name;
    bool isView = false;
    std::optional<qint64> estimatedRows;
    std::optional<qint64> dataBytes;
    std::vector<ColumnInfo> columns;
    std::vector<ForeignKey> foreignKeys; ///< by name
    bool isSequence = false;             ///< a MariaDB SEQUENCE: rows of numbers, not a table to draw or design

    /// "shop.orders". For showing: names may hold dots, so it is no key.
    QString id() const { return schema + u'.' + name; }
    /// In column order.
    QStringList primaryKey() const;
    /// A base table, which diagrams draw and foreign keys may point at.
    bool isBaseTable() const { return !isView && !isSequence; }
    /// Ignores case, as the server does; null when there is none.
    const ColumnInfo *column(QStringView name) const;

    bool operator==(const TableInfo &) const = default;
};

} // namespace tovra
