#pragma once

#include "Tovra/Model/SessionConnection.h"
#include "Tovra/Model/WorkQueue.h"

namespace tovra {

/// A connection of a page's own to the session's server, with a worker of its own, so that what the page does never
/// waits behind a statement of the user's. It opens when first needed and again after it dropped, and closes when
/// the last of its work is over. Main thread only.
class SideConnection
{
public:
    explicit SideConnection(const ConnectionProfile &profile)
        : m_connection(std::make_shared<SessionConnection>(profile, false, [] {}))
    {}

    /// Like `ConnectionSession::run`, for work that names its databases itself.
    template <class Work, class Done>
    Task run(const QObject *owner, QueryOrigin origin, Work work, Done done)
    {
        auto leased = [connection = m_connection, origin, work = std::move(work)](const TaskContext &task) mutable {
            const SessionConnection::Lease lease(*connection, {.origin = origin}, task.stopToken());
            return task.call(work, lease.client());
        };
        return m_queue.run(owner, std::move(leased), std::move(done));
    }

private:
    std::shared_ptr<SessionConnection> m_connection;
    WorkQueue m_queue;
};

} // namespace tovra
