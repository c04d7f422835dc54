#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/Schema/TableDesign.h"

#include <QObject>

namespace tovra {

class ConnectionSession;

/// Whether the two describe the same table, whatever identifies their parts in a designer.
bool sameTable(const TableDesign &a, const TableDesign &b);

/// The model behind one table designer: the design being edited, the table as last read from the server, and what
/// turns the one into the other. Its session keeps it per tab. Main thread only.
class DesignState : public QObject
{
    Q_OBJECT

public:
    enum class Section { columns, indexes, foreignKeys, options, relations };

    /// What a review or a confirmation covers: the exact statements, and the states they were computed from.
    struct Review
    {
        QStringList statements;
        TableDesign design;
        std::optional<TableDesign> original;
    };

    /// With a table, the design is empty until `load` has read it; without one it is a new table's starter.
    DesignState(ConnectionSession &session, QString schema, std::optional<QString> table);
    /// An apply under way runs to its end; only its answer is dropped.
    ~DesignState() override;

    ConnectionSession &session() const { return m_session; }
    const QString &schema() const { return m_schema; }
    /// The name on the server; absent while the table doesn't exist yet.
    const std::optional<QString> &table() const { return m_table; }
    const std::optional<TableDesign> &original() const { return m_original; }
    const TableDesign &design() const { return m_design; }
    bool isLoading() const { return m_loading; }
    bool isApplying() const { return m_apply.isRunning(); }
    const QString &error() const { return m_error; }
    /// What is said of a design kept as a new table, until that table is created; not an error.
    const QString &note() const { return m_note; }
    Section section() const { return m_section; }
    /// Holds what the server has, or needs nothing from it.
    bool isLoaded() const { return m_loaded; }
    /// The storage engines that the server offers, once known.
    const QStringList &engines() const { return m_engines; }

    /// Until the first load succeeds, and never again once a CREATE has.
    bool isNew() const { return !m_original && !m_created; }
    /// CREATE TABLE for a new table, else the ALTER statements; none when nothing differs. Computed once per change.
    const QStringList &statements() const;
    /// Whether the apply button may be pressed: not while a column's type is half typed, among others.
    bool canApply() const;
    /// The statements with what they were computed from.
    Review review() const { return {statements(), m_design, m_original}; }
    /// Descriptions of the changes that lose data, round or cut it, or that the server may refuse, for the
    /// confirmation.
    QStringList dataLosses() const;
    /// Has the server count the rows that each of `dataLosses` touches, where that is cheap, and gives `done` the
    /// lines with their counts. Nothing when it fails. A later call, or a change of the design, drops the answer.
    void countDataLosses(std::function<void(QStringList)> done);

    void setSection(Section section);
    /// Replaces the design, as Revert and the options do.
    void setDesign(TableDesign design);
    /// Changes the design in place; `edit` returns whether it changed anything. Views that made the edit keep their
    /// rows; `designReplaced` is not emitted.
    void editDesign(const std::function<bool(TableDesign &)> &edit);
    void revert();
    /// The design differs from the table as read.
    bool hasUnsavedChanges() const { return m_original && !sameTable(m_design, *m_original); }
    /// The table is gone and another took its place: the design stays, as a new table's that the next apply
    /// creates. `note` is shown with it.
    void keepAsNewTable(const QString &note);

    /// Reads the table from the server, replacing the design. Does nothing for a table that doesn't exist yet.
    void load();
    /// Runs the reviewed statements, if the design and the table are still those they were computed from. Refused
    /// while another apply runs and while the table's tab holds unsaved edits. `done` gets whether they all ran,
    /// after the table has been read again.
    void apply(const Review &review, std::function<void(bool)> done = {});

signals:
    /// Any field, the design included.
    void changed();
    /// The design was replaced as a whole: views of its rows start again.
    void designReplaced();
    /// The table now has this name on the server.
    void renamed(const QString &from, const QString &to);

private:
    void loadEngines();
    void setLoading(bool loading);
    void setError(const QString &error);
    void finishApply(const Review &review, const Outcome<> &outcome, const std::function<void(bool)> &done);
    void designEdited();

    ConnectionSession &m_session;
    const QString m_schema;
    std::optional<QString> m_table;
    std::optional<TableDesign> m_original;
    TableDesign m_design;
    bool m_loading = false;
    QString m_error;
    QString m_note;
    Section m_section = Section::columns;
    bool m_loaded;
    bool m_created = false;
    QStringList m_engines;
    mutable std::optional<QStringList> m_statements;
    Task m_load;
    Task m_enginesLoad;
    Task m_apply;
    Task m_count;
};

} // namespace tovra
