#pragma once

#include <QStringList>

#include <functional>

namespace tovra {

class MySQLClient;

/// Adds STRICT_ALL_TABLES to the session's mode, so that a value which a narrowed column or a new character set
/// can't hold fails the statement rather than being cut or replaced, and puts the mode back on every way out. The
/// server still rounds decimals and fractional seconds under it (see DataLoss).
class StrictMode
{
public:
    explicit StrictMode(MySQLClient &client);
    ~StrictMode();
    StrictMode(const StrictMode &) = delete;
    StrictMode &operator=(const StrictMode &) = delete;

private:
    MySQLClient &m_client;
    const QString m_saved;
};

/// Runs DDL that the user reviewed: refuses inside a transaction, which it would commit, then calls `reread`, which
/// reads again what the statements were computed from and throws if it moved, then runs each statement under
/// `StrictMode`, stopping at the first that fails. Blocks; throws.
void applyReviewed(MySQLClient &client, const QStringList &statements, const std::function<void()> &reread = {});
/// The same, with `body` in place of the statements, for changes that are more than statements.
void applyReviewed(MySQLClient &client, const std::function<void()> &reread, const std::function<void()> &body);

} // namespace tovra
