#pragma once

#include "Tovra/Model/SideConnection.h"
#include "TovraCore/Server/ServerMetrics.h"

#include <QTimer>

namespace tovra {

class ConnectionSession;

/// The live readings of the server dashboard. While it is not paused it samples the global status every 2 seconds
/// on a connection of its own, opened anew for each run of polling, and every 8th sample it reads the heavier
/// lists too. All of the reading happens on that connection's worker; the main thread only publishes.
/// It lives as long as its page. Main thread only.
class DashboardState : public QObject
{
    Q_OBJECT

public:
    static constexpr int interval = 2000; ///< milliseconds from the end of one sample to the next
    static constexpr qsizetype historyLength = 150;
    static constexpr int heavyEvery = 8;

    struct Point
    {
        QDateTime date;
        double qps = 0;
        double running = 0;
        bool operator==(const Point &) const = default;
    };

    /// What the heaviest-queries panel says in place of a list it could not read.
    enum class DigestState { unread, listed, switchedOff, refused };

    /// Starts polling at once.
    explicit DashboardState(ConnectionSession &session, QObject *parent = nullptr);

    ConnectionSession &session() const { return m_session; }
    const std::optional<ServerRates> &rates() const { return m_rates; }
    const std::vector<Point> &history() const { return m_history; }
    const std::vector<TopQuery> &top() const { return m_top; }
    DigestState digestState() const { return m_digestState; }
    const std::vector<TableSize> &tables() const { return m_tables; }
    /// ID, USER, DB, TIME, STATE and INFO of the statements running for 5 seconds or more.
    const std::vector<TextRow> &longRunning() const { return m_long; }
    const std::optional<QMap<QString, QString>> &replica() const { return m_replica; }
    const std::optional<QString> &error() const { return m_error; }
    bool isPaused() const { return m_paused; }
    /// Once paused, nothing that shows changes: not even a sample that was under way at the press.
    void setPaused(bool paused);
    /// The thread ids of Tovra's own connections to this server, as of the last sample.
    const std::set<qint64> &ownIDs() const { return m_ownIDs; }

    /// KILL QUERY on a connection apart from the polling one. Its failure is dropped: the next sample shows the truth.
    void stopStatement(const QString &id);

signals:
    void changed();

private:
    struct Tick;

    void start();
    void takeSample();
    void publish(Outcome<Tick> tick);

    ConnectionSession &m_session;
    std::unique_ptr<SideConnection> m_polling;
    SideConnection m_actions;
    std::optional<StatusSample> m_previous;
    int m_tick = 0;
    quint64 m_run = 0;

    std::optional<ServerRates> m_rates;
    std::vector<Point> m_history;
    std::vector<TopQuery> m_top;
    DigestState m_digestState = DigestState::unread;
    std::vector<TableSize> m_tables;
    std::vector<TextRow> m_long;
    std::optional<QMap<QString, QString>> m_replica;
    std::optional<QString> m_error;
    std::set<qint64> m_ownIDs;
    bool m_paused = false;
    QTimer m_timer;
    Task m_sample;
};

} // namespace tovra
