#pragma once

#include <QObject>

class QLocalServer;

namespace tovra {

/// One application per data folder. A later launch hands over to the one that runs, which brings its window back,
/// so that two processes never write the same stores. Main thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// Asks the application that runs on this data folder to show itself. True when it said it would: this process
    /// then has nothing left to do. Waits a moment for the answer, so call it before any window is up.
    static bool handOver();

    /// Listens for later launches, unless another instance does. When the address was left behind by a process that
    /// is gone, it takes the address over.
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    bool isListening() const;

    /// The local socket's name: the same for every launch of this user on this data folder.
    static QString address();

signals:
    /// A later launch asked for the window.
    void raiseRequested();

private:
    QLocalServer *m_server;
};

} // namespace tovra
