#pragma once

#include "TovraCore/Base/Error.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <vector>

namespace tovra::HTTP {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

struct Request
{
    QByteArray method = "GET";
    QByteArray url; ///< already percent-encoded; path and query are sent exactly as given
    Headers headers;
    QByteArray body;
    std::chrono::seconds idleTimeout{60}; ///< the longest silence, connecting included

    bool operator==(const Request &) const = default;
};

struct Response
{
    int status = 0;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
};

/// No complete answer arrived. The message never holds the URL, which may be a secret.
class TransportError : public Error
{
public:
    enum class Kind { unreachable, timedOut, other };

    TransportError(Kind kind, QString message) : Error(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

/// Gets each piece of a successful answer as it arrives, and returns whether it wants more. It may throw.
using BodySink = std::function<bool(QByteArrayView)>;

/// Sends the request and blocks until the answer is complete, whatever its status. With a sink, only the start of
/// a failure's body is collected. Redirects are not followed: they could carry a key to another host.
/// Throws TransportError, or TovraError::cancelled promptly after a stop.
Response send(const Request &request, std::stop_token stop = {}, const BodySink &sink = {});

} // namespace tovra::HTTP
