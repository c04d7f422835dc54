#pragma once

#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/Server/QueryResult.h"

#include <QHash>

namespace tovra {

/// Which columns of a result identify a row of its table.
struct RowKey
{
    enum class Kind { primary, unique, allColumns, none };

    Kind kind = Kind::none;
    std::vector<qsizetype> columns; ///< empty for `none`
    QString reason;                 ///< only for `none`

    static RowKey none(const QString &reason) { return {.reason = reason}; }

    /// `types` holds full column types such as "varchar(255)". An empty name in `columns` is never part of a key.
    static RowKey detect(const QStringList &columns, const QStringList &primary, const QStringList &uniqueNotNull,
                         const QHash<QString, QString> &types);
    /// For rows selected from `table`, with or without aliases. A selection that leaves out both the key and other
    /// columns gives `none`, with a reason that says what to include.
    static RowKey detect(const std::vector<QueryResult::Column> &columns, const TableInfo &table);

    /// Whether at most one row can match.
    bool isUnique() const { return kind == Kind::primary || kind == Kind::unique; }
    /// What the status bar says about it.
    std::optional<QString> note() const;

    bool operator==(const RowKey &) const = default;
};

} // namespace tovra
