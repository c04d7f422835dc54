#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tovra {

class MySQLClient;

/// Runs reads that don't depend on each other at once: on the client, and on further read-only connections with
/// its login that the pool opens on first need and keeps for its later runs. The server does the work of each read
/// on the connection's own thread, so reads that each cost the server much finish in about the time of the longest.
///
/// A further connection takes on the client's settings that shape what the server sends: sql_mode, the quoting of
/// names, character sets and time zone, as they were when the pool first opened connections.
///
/// With no further connections every read runs on the client, in order. A connection that can't be opened takes no
/// reads; the others do its share. A stop of the client's StopScope reaches every connection. The reads run under the
/// calling thread's OriginScope. One thread uses a pool at a time.
class ReaderPool
{
public:
    using Read = std::function<void(MySQLClient &)>;

    ReaderPool(MySQLClient &client, int furtherConnections);
    ~ReaderPool();
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    MySQLClient &client() const { return m_client; }

    /// Runs each read once, on any of the connections, and returns when all have ended. After a read fails no
    /// other starts, and the first failure is rethrown. Blocks.
    void run(const std::vector<Read> &reads);

private:
    MySQLClient &m_client;
    std::vector<std::unique_ptr<MySQLClient>> m_further; ///< null where none was opened yet, or none could be
    std::vector<char> m_tried; ///< whether each was tried; a char each, as threads set them at once
    QString m_settings;        ///< the SET statement that gives a further connection the client's settings
};

} // namespace tovra
