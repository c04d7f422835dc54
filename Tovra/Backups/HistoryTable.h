#pragma once

#include "TovraCore/Store/RunRecord.h"

#include <QTableView>

namespace tovra {

class AppModel;

/// Every recorded backup, restore and import run, newest first: its status, what and when, how long it took, its
/// size, and buttons for its log and its dump. Rows are painted, not made of widgets, so the list can be long.
/// By keys, the arrows walk the rows, Return or Space opens the log of the focused one, ⌘Return reveals or copies its
/// dump, and Tab leaves the list.
class HistoryTable : public QTableView
{
    Q_OBJECT

public:
    enum Column { status, what, when, took, size, actions, columnCount };
    enum class Action { log, dump };

    explicit HistoryTable(AppModel &app);

    /// The newest of the logs that the run's attempts wrote, or empty when there is none.
    static QString logFile(const RunRecord &record);
    /// Opens the log, or reveals the dump (a local one) or copies its address (one in a bucket).
    void perform(int row, Action action);
    /// Where the buttons of a row's last cell lie, in the viewport.
    QRect actionRect(int row, Action action) const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    class Model;
    class Delegate;

    std::optional<Action> actionAt(const QPoint &point, int *row) const;

    AppModel &m_app;
    Model *m_model;
};

} // namespace tovra
