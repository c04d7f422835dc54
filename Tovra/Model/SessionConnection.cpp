#include "Tovra/Model/SessionConnection.h"

namespace tovra {

SessionConnection::Lease::Lease(SessionConnection &connection, const Job &job, std::stop_token stop)
    : m_origin(job.origin), m_client(connection.acquire(job, stop), {&connection}), m_stop(*m_client, stop)
{
    if (!job.database)
        return;
    const bool mustLeave = job.database->isEmpty() && !m_client->currentDatabase().isEmpty();
    const OriginScope housekeeping(QueryOrigin::app);
    m_client->use(mustLeave ? Job::parkingDatabase : *job.database);
}

SessionConnection::SessionConnection(ConnectionProfile profile, bool lostTransaction, std::function<void()> onOpened)
    : m_profile(std::move(profile)), m_onOpened(std::move(onOpened)), m_lostTransaction(lostTransaction)
{}

bool SessionConnection::retire()
{
    const std::lock_guard lock(m_mutex);
    m_isRetired = true;
    if (m_isBusy)
        m_client->abort();
    return m_inTransaction || m_lostTransaction;
}

MySQLClient *SessionConnection::acquire(const Job &job, std::stop_token stop)
{
    if (!m_client || m_client->isClosed())
        reopen(stop);

    const std::lock_guard lock(m_mutex);
    if (m_isRetired)
        throw TovraError::interrupted();
    // Tovra's own reads pass, since the user would never see their failure.
    if (job.origin != QueryOrigin::app && std::exchange(m_lostTransaction, false)) {
        throw TovraError::preflight(
            "The connection was lost inside a transaction, and what wasn't committed was rolled back. "
            "Nothing was sent this time: start the transaction again.");
    }
    m_isBusy = true;
    return m_client.get();
}

void SessionConnection::reopen(std::stop_token stop)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_isRetired)
            throw TovraError::interrupted();
        m_lostTransaction |= std::exchange(m_inTransaction, false);
    }
    m_client = MySQLClient::connect(m_profile, std::nullopt, std::nullopt, stop);
    m_client->ensureStillReadOnly();
    m_onOpened();
}

void SessionConnection::release()
{
    const std::lock_guard lock(m_mutex);
    m_isBusy = false;
    m_inTransaction = m_client->inTransaction();
}

} // namespace tovra
