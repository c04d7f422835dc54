#pragma once

#include "TovraCore/Data/RowKey.h"

#include <functional>
#include <set>

namespace tovra {

/// Appends the literal that compares equal to a value read from that column.
void appendComparand(QByteArray &sql, const QueryResult::Column &column, CellView value);

/// The condition that a column holds `comparand`, which may be NULL. Outside a unique key, text is matched by its
/// bytes, since the collation would let 'A' find 'a'.
QByteArray matchSQL(const QString &name, ValueType type, const QByteArray &comparand, bool inUniqueKey);

/// Turns rows into the statements, as UTF-8 and without semicolons, that write them to a table byte for byte.
///
/// A row too large for one statement is sent ahead in pieces, as user variables. So the statements must run in order
/// and on one connection.
class RowStatements
{
public:
    /// An INSERT is larger only when it holds a single row.
    static constexpr qsizetype byteBudget = 4'194'304;

    /// SQL modes that store a zero in an AUTO_INCREMENT column and any date as they are. The second also refuses to cut
    /// a value to fit.
    static constexpr char exactMode[] = "NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES";
    static constexpr char strictMode[] = "STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,ALLOW_INVALID_DATES";

    using Sink = std::function<void(QByteArray)>;

    struct Target
    {
        QString table;                            ///< quoted
        std::vector<QueryResult::Column> columns; ///< one per value of a row, under the table's names
        RowKey key;
        std::set<qsizetype> unwritten; ///< columns that are never given a value
        qsizetype rowsPerInsert = std::numeric_limits<qsizetype>::max();
        bool rowPerLine = false;
    };

    RowStatements(Target target, Sink sink);

    /// The row may be held back, to share its INSERT with the next ones.
    void insert(RowView row);
    /// Sends the rows held back.
    void flush();
    /// How many rows the INSERTs handed to the sink so far hold, the one being handed over included.
    qint64 rowsSent() const { return m_rowsSent; }
    /// Sets the columns outside the key, or all of them when there are none.
    void update(RowView row);
    void remove(RowView row);

private:
    void stageLargeValues(RowView row);
    QByteArray stage(qsizetype column, QByteArrayView bytes);
    void appendValue(QByteArray &sql, RowView row, qsizetype column) const;
    QByteArray rowClause(RowView row) const;

    Target m_target;
    Sink m_sink;
    std::vector<qsizetype> m_written;
    std::vector<qsizetype> m_assigned;
    QByteArray m_insertHead;
    QByteArray m_insert;
    qsizetype m_insertRows = 0;
    qint64 m_rowsSent = 0;
    QByteArray m_tuple;
    std::map<qsizetype, QByteArray> m_staged; ///< the expressions for the current row's large values
};

} // namespace tovra
