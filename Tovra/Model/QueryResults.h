#pragma once

#include "Tovra/Model/ResultState.h"
#include "Tovra/Model/Script.h"

namespace tovra {

/// One result of a query tab. It finds out whether its rows can be edited, and reads them again after a commit.
class StatementResult : public ResultState
{
    Q_OBJECT

public:
    StatementResult(ConnectionSession &session, WorkspaceTab tab, Script::Output output, QObject *parent);

    const QueryResult &result() const { return rows().result; }
    qsizetype statementNumber() const { return m_output.statementNumber; }
    /// The table that the rows come from, or else the statement's first word.
    const QString &title() const { return m_title; }
    /// Says that rows are missing, when the automatic LIMIT or the cap on rows left some out.
    std::optional<QString> limitNote() const;
    /// Whether and why the rows can be edited; nothing for a result without rows, or while that isn't known.
    std::optional<QString> editNote() const;

    /// Looks up the table's key, once. A catalog that isn't trusted is bypassed.
    void prepareEditing(bool trustsCatalog);
    void reset() override;

private:
    void adoptTable(const TableInfo &table);
    void reload();

    Script::Output m_output;
    QString m_title;
    bool m_isPrepared = false;
    TableInfo m_table;
    Task m_load;
};

/// The results of a query tab's last run, one of which is selected. Of a very long run it keeps the latest, and
/// gives up those without rows first. Main thread only.
class QueryResults : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxCount = 100;
    static constexpr qsizetype maxCells = 10'000'000;

    QueryResults(ConnectionSession &session, WorkspaceTab tab, QObject *parent);

    qsizetype count() const { return std::ssize(m_results); }
    StatementResult &at(qsizetype index) const { return *m_results.at(index); }
    /// How many results of the run were given up.
    qsizetype omittedCount() const { return m_omittedCount; }

    qsizetype selectedIndex() const;
    /// Null when there are no results.
    StatementResult *selected() const { return m_selected; }
    void select(qsizetype index);

    /// These two select the last result with rows, or else the last one, unless the user has chosen among them.
    void replace(std::vector<Script::Output> outputs);
    void append(std::vector<Script::Output> outputs);

    /// Nothing can be edited between these two. They frame a run.
    void lock();
    void unlock(bool trustsCatalog);
    /// Ends open editors first.
    qsizetype pendingChangeCount() const;
    bool isCommitting() const;

signals:
    /// The list or the selection.
    void changed();

private:
    void trim();
    void setSelected(StatementResult *result);

    ConnectionSession &m_session;
    const WorkspaceTab m_tab;
    std::vector<StatementResult *> m_results;
    StatementResult *m_selected = nullptr;
    qsizetype m_omittedCount = 0;
    bool m_followsRun = true;
    bool m_isLocked = false;
    bool m_trustsCatalog = true;
};

} // namespace tovra
