#include "TovraCore/Server/ReaderPool.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tovra {

namespace {

/// The SET statement that gives another connection the client's settings that shape what the server sends.
QString sessionSettings(MySQLClient &client)
{
    static const char *const names[] = {"sql_mode",
                                        "sql_quote_show_create",
                                        "character_set_client",
                                        "character_set_connection",
                                        "character_set_results",
                                        "collation_connection",
                                        "time_zone"};
    QStringList reads, assignments;
    for (const char *name : names)
        reads << QString("@@SESSION.") + name;
    const TextRow values = client.strings("SELECT " + reads.join(", ")).at(0);
    for (size_t at = 0; at < std::size(names); ++at) {
        // A switch reads as 1 or 0, which it only takes bare.
        const std::optional<QString> &value = values.at(at);
        const bool isNumber =
            value && !value->isEmpty() && std::ranges::all_of(*value, [](QChar c) { return c.isDigit(); });
        assignments << QString("%1 = %2").arg(names[at], isNumber ? *value : SQL::literal(value));
    }
    return "SET SESSION " + assignments.join(", ");
}

} // namespace

ReaderPool::ReaderPool(MySQLClient &client, int furtherConnections)
    : m_client(client), m_further(size_t(std::max(furtherConnections, 0))), m_tried(m_further.size())
{}

ReaderPool::~ReaderPool() = default;

void ReaderPool::run(const std::vector<Read> &reads)
{
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto take = [&](MySQLClient &client) {
        for (size_t at; !failed && (at = next++) < reads.size();) {
            try {
                reads[at](client);
            } catch (...) {
                const std::scoped_lock lock(failureMutex);
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
    };

    const size_t helperCount = std::min(m_further.size(), reads.empty() ? 0 : reads.size() - 1);
    if (helperCount > 0 && m_settings.isEmpty())
        m_settings = sessionSettings(m_client);
    const std::stop_token stop = m_client.stopToken();
    const QueryOrigin origin = OriginScope::current();
    std::vector<std::jthread> helpers;
    for (size_t index = 0; index < helperCount; ++index) {
        helpers.emplace_back([&, index] {
            const OriginScope scope(origin);
            if (!std::exchange(m_tried[index], true)) {
                try {
                    std::unique_ptr<MySQLClient> further = m_client.connectReadOnly(stop);
                    further->query(m_settings);
                    m_further[index] = std::move(further);
                } catch (const std::exception &) { // the client and the other connections do its share
                }
            }
            if (MySQLClient *further = m_further[index].get()) {
                const MySQLClient::StopScope stoppable(*further, stop);
                take(*further);
            }
        });
    }
    take(m_client);
    helpers.clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tovra
