#include "TovraCore/Server/ServerError.h"

namespace tovra {

bool ServerError::isConnectionLost() const
{
    switch (m_number) {
    case 1053: // the server is shutting down
    case 1153: // it got too large a packet, and hangs up
    case 1927: // the connection was killed
    case 2006: // the server has gone away
    case connectionLost:
    case 2020: // we got too large a packet
    case tlsFailed:
    case 2055: // lost, with a system error
        return true;
    default:
        return false;
    }
}

} // namespace tovra
