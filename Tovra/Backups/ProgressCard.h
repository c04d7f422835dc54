#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovra {

class Button;
class Label;
class Operation;
class ProgressBar;

/// The live progress of one backup, restore or import, with its Stop button. It draws no background: its host does.
class ProgressCard : public QWidget
{
    Q_OBJECT

public:
    ProgressCard();

    /// Follows this operation from now on; null shows nothing.
    void show(Operation *operation);

private:
    void refresh();

    QPointer<Operation> m_operation;
    Label *m_phase;
    Label *m_percent;
    ProgressBar *m_bar;
    Label *m_threads;
    QWidget *m_threadsBox;
    QWidget *m_throughputBox;
    Label *m_throughput;
    Label *m_detail;
    Label *m_elapsed;
    Button *m_stop;
    QTimer m_clock;
};

} // namespace tovra
