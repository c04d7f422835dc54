#pragma once

#include "TovraCore/Server/Connector.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tovra {

/// A second connection, whose one purpose is to kill the statement of another.
class KillConnection
{
public:
    KillConnection(const Login &login, std::stop_token stop = {});

    /// False when the server has no such thread. Only the first kill is logged.
    bool kill(qint64 threadID);

private:
    ConnectionProfile m_profile;
    Connector m_connector;
    bool m_logged = false;
};

/// Follows a stop after a grace period: work that can end by itself gets the time to, and what can't is stopped then.
class LateStop
{
public:
    LateStop(std::stop_token stop, std::chrono::milliseconds grace);
    std::stop_token token() const { return m_late.get_token(); }

private:
    std::stop_source m_late;
    std::jthread m_timer;
    std::stop_callback<std::function<void()>> m_onStop; ///< last, so that it goes first
};

/// Lives for one statement, and ends it when a stop is requested. A kill that overtakes the statement does
/// nothing, so it is repeated until the statement is over. When none can be delivered, the connection is cut.
class StatementStopper
{
public:
    /// After a stop, it gives the statement `grace` to end by itself before it kills it.
    StatementStopper(Connector &target, const Login &login, std::optional<qint64> threadID, std::stop_token stop,
                     std::chrono::milliseconds grace = {});
    ~StatementStopper() { finish(); }

    /// As if the stop had been requested. Any thread; never blocks.
    void start();
    /// Ends the statement because the rest of its results are unwanted. Unlike a stop, it keeps the connection, and
    /// with it the session's state, when no kill can be delivered: the statement then ends by itself, unless a stop
    /// comes first. Any thread; never blocks.
    void endEarly();
    /// Call it when the statement is over. Once it returns, no kill can reach a later one.
    void finish();

    /// These two are settled after `finish`.
    bool sentKill() const { return m_sentKill; }
    /// Why the connection was cut instead, if it was.
    const std::optional<QString> &cutReason() const { return m_cutReason; }

    static TovraError noConnectionID();

private:
    void killUntil(std::stop_token finished);

    Connector &m_target;
    const Login &m_login;
    const std::optional<qint64> m_threadID;
    const std::chrono::milliseconds m_grace;
    const std::stop_token m_stop;
    std::atomic<bool> m_mayCut = true;
    bool m_sentKill = false;
    std::optional<QString> m_cutReason;

    std::once_flag m_started;
    std::jthread m_killer;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

} // namespace tovra
