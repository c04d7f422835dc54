#pragma once

#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <mutex>

namespace tovra {

/// Where, and on whose behalf, one piece of a session's work runs.
struct Job
{
    /// A connection cannot leave a database, only move on to this one, in which no statement can do harm.
    static constexpr auto parkingDatabase = "information_schema";

    /// Selected first; nothing is sent if that fails. Empty means that no database of the user's may be current.
    /// Absent is for work that names its databases itself.
    std::optional<QString> database;
    QueryOrigin origin = QueryOrigin::app;
    /// Stopped as soon as other work is queued, as befits a COUNT(*) that nobody waits for.
    bool givesWay = false;
};

/// A session's server connection as its worker sees it: opened when first needed, and again after it dropped.
class SessionConnection
{
public:
    /// The client, made ready for one job. Opening it blocks and may throw.
    class Lease
    {
    public:
        Lease(SessionConnection &connection, const Job &job, std::stop_token stop);
        MySQLClient &client() const { return *m_client; }

        /// Runs the job's work, and then, also when it failed, makes sure that a read-only profile's session still
        /// is read-only. If it isn't, the connection is closed and that is the job's error.
        template <class Work>
        auto checked(Work &&work) const
        {
            const auto guarded = [&]() -> decltype(work()) {
                try {
                    return work();
                } catch (...) {
                    m_client->ensureStillReadOnly();
                    throw;
                }
            };
            if constexpr (std::is_void_v<decltype(work())>) {
                guarded();
                m_client->ensureStillReadOnly();
            } else {
                auto result = guarded();
                m_client->ensureStillReadOnly();
                return result;
            }
        }

    private:
        struct Release
        {
            SessionConnection *connection;
            void operator()(MySQLClient *) const { connection->release(); }
        };

        OriginScope m_origin;
        std::unique_ptr<MySQLClient, Release> m_client;
        MySQLClient::StopScope m_stop;
    };

    /// `onOpened` is called on the worker. `lostTransaction` is what the predecessor's `retire` returned.
    SessionConnection(ConnectionProfile profile, bool lostTransaction, std::function<void()> onOpened);

    /// Cuts off the job under way and refuses later ones. Any thread; never blocks.
    /// Returns whether that ends a transaction of the user's.
    bool retire();

private:
    MySQLClient *acquire(const Job &job, std::stop_token stop);
    void reopen(std::stop_token stop);
    void release();

    const ConnectionProfile m_profile;
    const std::function<void()> m_onOpened;

    std::mutex m_mutex;
    std::unique_ptr<MySQLClient> m_client;
    bool m_isBusy = false;
    bool m_isRetired = false;
    bool m_inTransaction = false;
    bool m_lostTransaction;
};

} // namespace tovra
