#include "TovraCore/Server/StatementStopper.h"

#include "TovraCore/Server/IssuedStatement.h"

#include <condition_variable>

namespace tovra {

using namespace std::chrono_literals;

namespace {

constexpr Connector::Timeouts killTimeouts{.connect = 5s, .answer = 5s};

Login withoutDatabase(Login login)
{
    // It may have been dropped since the first connection was opened.
    login.profile.defaultSchema.clear();
    return login;
}

/// Waits for the stop, and tells whether it came in time.
bool arrivesWithin(const std::stop_token &stop, std::chrono::milliseconds duration)
{
    std::mutex mutex;
    std::unique_lock lock(mutex);
    return std::condition_variable_any().wait_for(lock, stop, duration, [&] { return stop.stop_requested(); });
}

void awaitEither(const std::stop_token &one, const std::stop_token &other)
{
    std::stop_source either;
    const auto follow = [&] { either.request_stop(); };
    const std::stop_callback<decltype(follow)> onOne(one, follow), onOther(other, follow);
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any().wait(lock, either.get_token(), [] { return false; });
}

} // namespace

LateStop::LateStop(std::stop_token stop, std::chrono::milliseconds grace)
    : m_onStop(std::move(stop), [this, grace] {
          m_timer = std::jthread([this, grace](std::stop_token over) {
              if (!arrivesWithin(over, grace))
                  m_late.request_stop();
          });
      })
{}

KillConnection::KillConnection(const Login &login, std::stop_token stop)
    : m_profile(login.profile), m_connector(withoutDatabase(login), killTimeouts, stop)
{}

bool KillConnection::kill(qint64 threadID)
{
    const OriginScope origin(QueryOrigin::app);
    const QByteArray sql = "KILL QUERY " + QByteArray::number(threadID);
    IssuedStatement statement(sql, m_profile, m_profile.defaultSchema);
    try {
        m_connector.run(sql);
    } catch (const ServerError &error) {
        if (error.number() == ServerError::unknownThread)
            return false;
        throw;
    }
    if (!std::exchange(m_logged, true))
        statement.logSuccess();
    return true;
}

StatementStopper::StatementStopper(Connector &target, const Login &login, std::optional<qint64> threadID,
                                   std::stop_token stop, std::chrono::milliseconds grace)
    : m_target(target), m_login(login), m_threadID(threadID), m_grace(grace), m_stop(std::move(stop))
{
    m_onStop.emplace(m_stop, [this] { start(); });
}

void StatementStopper::start()
{
    std::call_once(m_started, [this] { m_killer = std::jthread([this](std::stop_token over) { killUntil(over); }); });
}

void StatementStopper::endEarly()
{
    if (!m_stop.stop_requested())
        m_mayCut = false;
    start();
}

void StatementStopper::finish()
{
    m_onStop.reset();
    m_killer = {};
}

TovraError StatementStopper::noConnectionID()
{
    return TovraError::preflight("Can't stop this query: the server didn't report a connection id.");
}

void StatementStopper::killUntil(std::stop_token finished)
{
    bool killInFlight = false;
    if (m_grace > 0ms && arrivesWithin(finished, m_grace))
        return;
    try {
        if (!m_threadID)
            throw noConnectionID();
        KillConnection connection(m_login, finished);
        for (auto pause = 50ms; !finished.stop_requested(); pause = std::min(pause * 2, 1000ms)) {
            m_sentKill = killInFlight = true;
            const bool known = connection.kill(*m_threadID);
            killInFlight = false;
            if (!known)
                throw Error("The server no longer knows this connection.");
            arrivesWithin(finished, pause);
        }
    } catch (const std::exception &error) {
        // A kill that was never answered may still arrive, and would hit whatever ran by then.
        const auto *refusal = dynamic_cast<const ServerError *>(&error);
        const bool mayStillArrive = killInFlight && refusal && refusal->isConnectionLost();
        if (!m_mayCut && !mayStillArrive)
            awaitEither(finished, m_stop);
        if (arrivesWithin(finished, 1s) && !mayStillArrive)
            return;
        m_cutReason = errorText(error);
        m_target.abort();
    }
}

} // namespace tovra
