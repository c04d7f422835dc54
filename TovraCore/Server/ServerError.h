#pragma once

#include "TovraCore/Base/Error.h"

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

private:
    int m_number;
};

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
