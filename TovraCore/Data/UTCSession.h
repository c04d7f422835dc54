#pragma once

#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

/// While it lives, the connection reads TIMESTAMP values in UTC, and a stop request interrupts its statements.
class UTCSession
{
public:
    static constexpr char assignment[] = "time_zone = '+00:00'";

    UTCSession(MySQLClient &client, std::stop_token stop);
    ~UTCSession();
    Q_DISABLE_COPY_MOVE(UTCSession)

private:
    MySQLClient &m_client;
    MySQLClient::StopScope m_scope;
    std::optional<QString> m_zone;
};

} // namespace tovra
