#include "TovraCore/Data/UTCSession.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra {

UTCSession::UTCSession(MySQLClient &client, std::stop_token stop)
    : m_client(client), m_scope(client, std::move(stop)), m_zone(client.scalar("SELECT @@SESSION.time_zone"))
{
    client.query(QString("SET ") + assignment);
}

UTCSession::~UTCSession()
{
    try {
        const MySQLClient::StopScope shield(m_client, {});
        m_client.query("SET time_zone = " + SQL::literal(m_zone));
    } catch (const Error &) {
        // Left open, it would go on showing the wrong times.
        m_client.close();
    }
}

} // namespace tovra
