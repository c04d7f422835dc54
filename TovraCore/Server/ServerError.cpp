#include "TovraCore/Server/ServerError.h"

#include "TovraCore/Base/Text.h"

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

bool wasStopped(const std::exception &error)
{
    using enum TovraError::Kind;
    if (const auto *refusal = dynamic_cast<const ServerError *>(&error))
        return refusal->number() == ServerError::interrupted;
    return TovraError::is(error, interrupted) || TovraError::is(error, cancelled);
}

bool endedByStop(const std::exception &error, const std::stop_token &stop)
{
    const auto *failure = dynamic_cast<const ServerError *>(&error);
    return stop.stop_requested() && (wasStopped(error) || (failure && failure->isConnectionLost()));
}

RowCountError::RowCountError(qint64 matched)
    : Error(matched == 0 ? "A row was changed or deleted since it was loaded."
                         : "A change meant for one row matched " + counted(matched, "row") + '.'),
      m_matched(matched)
{}

} // namespace tovra
