#pragma once

#include "TovraCore/Base/Error.h"

#include <optional>
#include <stop_token>

namespace tovra {

/// A refusal by the server or a failure of the connection, in the server's or the connector's own words.
class ServerError : public Error
{
public:
    static constexpr int unknownThread = 1094, interrupted = 1317, connectionLost = 2013, tlsFailed = 2026;

    ServerError(int number, QString message) : Error(std::move(message)), m_number(number) {}

    int number() const { return m_number; }
    /// The connection is gone, so whether the statement ran is unknown.
    bool isConnectionLost() const;
    /// The server turned the statement down, as it does a missing table or a missing right: neither a lost
    /// connection nor a stop.
    bool isRefusal() const { return !isConnectionLost() && m_number != interrupted; }

private:
    int m_number;
};

/// Whether the work ended because it was asked to: by a stop of ours, or by a kill of its statement.
bool wasStopped(const std::exception &error);
/// Whether the error came of the stop, which cuts the connection of a server that takes no kill.
bool endedByStop(const std::exception &error, const std::stop_token &stop);

/// Runs one of our own statements that the caller can do without, and returns what it returned, or nothing when
/// the server refused it (for `void` work: whether it ran). A lost connection and a stop are thrown on.
template <class Work>
auto unlessRefused(Work &&work)
{
    using Value = std::invoke_result_t<Work>;
    try {
        if constexpr (std::is_void_v<Value>) {
            work();
            return true;
        } else {
            return std::optional<Value>(work());
        }
    } catch (const ServerError &error) {
        if (!error.isRefusal())
            throw;
        if constexpr (std::is_void_v<Value>)
            return false;
        else
            return std::optional<Value>();
    }
}

/// A statement that had to match one row matched none or several.
class RowCountError : public Error
{
public:
    explicit RowCountError(qint64 matched);
    qint64 matched() const { return m_matched; }

private:
    qint64 m_matched;
};

/// A transaction failed, and it is not certain that nothing was saved.
class UncertainTransactionError : public Error
{
public:
    enum class Outcome {
        unknown, ///< the connection was lost during COMMIT
        partial, ///< a table could not roll back
    };

    UncertainTransactionError(Outcome outcome, QString message) : Error(std::move(message)), m_outcome(outcome) {}
    Outcome outcome() const { return m_outcome; }

private:
    Outcome m_outcome;
};

} // namespace tovra
