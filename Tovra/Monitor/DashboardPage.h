#pragma once

#include "Tovra/Model/DashboardState.h"

#include <QWidget>

namespace tovra {

class Button;
class Label;
class RowList;

/// The server at a glance: rates, two charts, replication, long statements, heavy queries and large tables.
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardPage(ConnectionSession &session);

    DashboardState &state() { return m_state; }

    /// "250 ms", "1.0 s".
    static QString milliseconds(double value);
    /// With at most one digit after the point, and none when it is zero: "12", "1,234.6".
    static QString decimal(double value);
    /// "3d 4h", "5h 12m", "7m"; at most two units.
    static QString duration(double seconds);

private:
    class Tiles;
    class Chart;
    class TableBars;

    void refresh();
    static QWidget *card(QWidget *content);

    DashboardState m_state;
    Label *m_caption;
    Label *m_error;
    QWidget *m_errorRow = nullptr;
    Button *m_pause;
    Tiles *m_tiles;
    Chart *m_queries;
    Chart *m_running;
    QWidget *m_replicaCard;
    Label *m_replicaHost;
    Label *m_replicaLag;
    Label *m_replicaThreads;
    Label *m_replicaError;
    QWidget *m_longCard;
    RowList *m_long;
    /// The thread id of each row of m_long, as last shown.
    QStringList m_shownLong;
    Button *m_kill;
    Label *m_topNote;
    RowList *m_top;
    Button *m_openTop = nullptr;
    TableBars *m_tables;
};

} // namespace tovra
