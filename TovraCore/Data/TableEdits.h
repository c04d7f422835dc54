#pragma once

#include "TovraCore/Data/TableRows.h"

#include <map>

namespace tovra {

/// The pending changes to loaded rows. Rows and columns count as in the result; a change to a column that can't be
/// written, or to a row that isn't there, is ignored.
struct TableEdits
{
    struct CellKey
    {
        qsizetype row = 0;
        qsizetype column = 0;

        auto operator<=>(const CellKey &) const = default;
    };

    QString schema;
    QString table;
    QStringList columns; ///< the table's names, not the result's aliases
    RowKey key;          ///< set it to `none` to forbid editing
    std::set<qsizetype> readOnlyColumns;

    std::map<CellKey, Cell> changedCells;
    std::set<qsizetype> deletedRows;
    std::vector<std::vector<Cell>> insertedRows; ///< a NULL cell is left to the column's default

    /// No changes yet.
    static TableEdits over(const TableRows &rows);

    bool isEditable() const { return !key.columns.empty(); }
    bool isEditable(qsizetype column) const;
    bool hasChanges() const { return changeCount() > 0; }
    /// Changed, deleted and inserted rows.
    qsizetype changeCount() const;

    /// Setting a cell back to its loaded value clears its change. Use `Cell::fromText` for what the user typed.
    void set(qsizetype row, qsizetype column, Cell value, CellView original);
    std::optional<Cell> pendingValue(qsizetype row, qsizetype column) const;
    void toggleDelete(qsizetype row);
    void addRow();
    void setInserted(qsizetype index, qsizetype column, Cell value);
    void removeInserted(qsizetype index);
    void discard();

    /// The UPDATEs, the DELETEs and then the INSERTs. Each touches one row at most, found by its loaded bytes.
    QStringList statements(const QueryResult &original) const;
    /// For each of `statements`, in the same order, the row it is about: "Row 3", or "New row 1" for an insert.
    QStringList statementRows(const QueryResult &original) const;

    bool operator==(const TableEdits &) const = default;

private:
    /// The statements, and the rows that they are about.
    std::pair<QStringList, QStringList> written(const QueryResult &original) const;
};

} // namespace tovra
