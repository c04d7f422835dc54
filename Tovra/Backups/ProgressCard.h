#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovra {

class Button;
class Label;
class Operation;
class ProgressBar;
class SymbolView;

/// The live progress of one backup, restore or import, with its Stop button; once the run has ended, how it ended.
/// It draws no background: its host does.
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
    SymbolView *m_outcome;
    QTimer m_clock;
};

} // namespace tovra
