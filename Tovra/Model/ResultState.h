#pragma once

#include "Tovra/Model/Task.h"
#include "Tovra/Model/WorkspaceTab.h"
#include "TovraCore/Data/TableEdits.h"
#include "TovraCore/Data/TableQuery.h"

#include <QObject>

namespace tovra {

class ConnectionSession;

enum class CellMark { normal, modified, deleted, inserted };

/// An item that a cell adds to the grid's context menu.
struct GridAction
{
    QString title;
    std::function<void()> run;
    bool separatorBefore = false;
};

using RowSet = std::set<qsizetype>;

/// Rows on screen with the user's pending edits: a table's page or a statement's result. Rows without a key are
/// simply read-only. Row numbers count the loaded rows first and the inserted ones after them. Main thread only.
///
/// It empties itself when its session is pointed at another server.
class ResultState : public QObject
{
    Q_OBJECT

public:
    /// Why the rows can't be edited, or what to know before editing them.
    struct Note
    {
        enum class Kind { readOnlyConnection, weakKey, noKey, editable };

        Kind kind;
        QString text;
    };

    /// `tab` is where a followed foreign key leads back to. The session must outlive this.
    ResultState(ConnectionSession &session, WorkspaceTab tab, QObject *parent = nullptr);
    /// A commit under way runs to its end.
    ~ResultState() override;

    ConnectionSession &session() const { return m_session; }
    const WorkspaceTab &tab() const { return m_tab; }

    // The rows

    /// As they were loaded.
    const TableRows &rows() const { return m_rows; }
    /// Drops the edits, the selection and the error. `{result}` alone gives read-only rows.
    void setRows(TableRows rows);
    /// Tells one set of rows from the next, for whoever holds on to a row number.
    quint64 generation() const { return m_generation; }

    qsizetype rowCount() const { return m_rows.result.rowCount() + std::ssize(m_edits.insertedRows); }
    qsizetype columnCount() const { return m_rows.result.columnCount(); }
    QStringList columns() const { return m_rows.result.columnNames(); }
    /// What the catalog knows of the column; null when nothing.
    const ColumnInfo *columnInfo(qsizetype column) const;

    /// These three include pending edits. The bytes are valid until the next change.
    CellView bytes(qsizetype row, qsizetype column) const;
    ValueType type(qsizetype row, qsizetype column) const;
    /// The display text; nothing for NULL.
    std::optional<QString> value(qsizetype row, qsizetype column) const;
    CellMark mark(qsizetype row, qsizetype column) const;

    /// The rows as they are now, with their pending edits: a value that any thread may read, so that a long copy
    /// is made on a worker. Copying it copies the edits, but shares the loaded rows.
    struct Snapshot
    {
        QueryResult loaded;
        TableEdits edits;

        qsizetype rowCount() const { return loaded.rowCount() + std::ssize(edits.insertedRows); }
        /// As `ResultState::bytes` and `type` tell them.
        CellView bytes(qsizetype row, qsizetype column) const;
        ValueType type(qsizetype row, qsizetype column) const;
        /// Those rows with their pending edits, for copying.
        QueryResult rows(const RowSet &rows) const;
    };
    Snapshot snapshot() const { return {m_rows.result, m_edits}; }

    const RowSet &selection() const { return m_selection; }
    void setSelection(RowSet rows);

    /// Set it while the rows are about to be replaced: nothing can be edited meanwhile.
    void setLoading(bool loading);
    bool isLoading() const { return m_isLoading; }
    bool isCommitting() const { return m_commit.isRunning(); }
    bool isBusy() const { return isLoading() || isCommitting(); }
    /// Of the last load or commit; empty for none.
    const QString &error() const { return m_error; }
    void setError(const QString &error);
    std::optional<Note> note() const;

    // Editing. A change that isn't allowed at the moment is ignored.

    const TableEdits &edits() const { return m_edits; }
    /// Whether the rows have a key and the connection may write.
    bool isEditable() const;
    /// The same, and neither a load nor a commit is under way.
    bool canEdit() const { return isEditable() && !isBusy(); }
    bool canEdit(qsizetype row, qsizetype column) const;
    /// False also for a value whose display text is not the value itself.
    bool canEditAsText(qsizetype row, qsizetype column) const;

    void edit(qsizetype row, qsizetype column, const std::optional<QString> &text);
    /// Toggles the deletion of loaded rows, and removes inserted ones.
    void deleteRows(RowSet rows);
    /// Selects the new row.
    void addRow();
    void discard();
    /// Makes every open editor stage its text.
    void finishEditing() { emit editorsMustFinish(); }

    /// Runs `action`, which will replace the rows, at once or when the user has agreed to lose the pending edits.
    /// During a commit it is not run at all.
    void askToDiscard(std::function<void()> action);
    bool isAskingToDiscard() const { return bool(m_heldAction); }
    void answerDiscard(bool discards);

    // Committing

    QStringList pendingSQL() const { return m_edits.statements(m_rows.result); }
    /// Runs the pending statements as one transaction, in which each must match exactly one row. Does nothing, and
    /// returns false, without changes or while busy. A failure sets `error` and keeps the edits.
    /// `done` is told whether they were saved, even when this object is gone by then.
    bool commit(std::function<void(bool saved)> done = {});
    void stopCommit() { m_commit.stop(); }
    /// The last commit failed in a way that may have saved some of the pending edits.
    bool mayBeSaved() const { return m_mayBeSaved; }

    // Foreign keys. They go by each column's origin, so they work in a join too.

    std::set<qsizetype> linkColumns() const;
    /// Opens the row that the cell refers to, if it refers to one.
    void follow(qsizetype row, qsizetype column);
    virtual std::vector<GridAction> cellActions(qsizetype row, qsizetype column);

    /// Forgets the rows and the pending edits, without asking.
    virtual void reset();

signals:
    /// Anything at all.
    void changed();
    /// Comes before `changed`.
    void rowsReplaced();
    void editorsMustFinish();
    /// The edits are saved and no longer pending. The rows show them, but stay read-only until the owner has
    /// loaded them again, which it should start now.
    void committed(qsizetype changeCount);

private:
    struct Link;

    const Cell *pending(qsizetype row, qsizetype column) const;
    void finishCommit(Outcome<QueryResult> saved);
    std::optional<Link> link(qsizetype row, qsizetype column, const QStringList &from, const QStringList &to) const;
    std::optional<GridAction> parentAction(qsizetype row, qsizetype column);

    ConnectionSession &m_session;
    const WorkspaceTab m_tab;
    TableRows m_rows;
    TableEdits m_edits;
    RowSet m_selection;
    quint64 m_generation = 0;
    QString m_error;
    bool m_isLoading = false;
    bool m_mayBeSaved = false;
    std::function<void()> m_heldAction;
    Task m_commit;
};

} // namespace tovra
