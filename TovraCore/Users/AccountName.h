#pragma once

#include <QString>

#include <optional>

namespace tovra {

/// The identity of an account or role. Letter case matters.
struct AccountName
{
    QString user;
    QString host;
    /// A MariaDB role, which has no host. With one, even an empty one, the name would be a user's.
    bool isHostless = false;

    /// "app@10.0.%"
    QString display() const;
    /// "'app'@'10.0.%'"
    QString sql() const;
    /// One of the server's internal accounts.
    bool isSystem() const;

    /// Splits a text such as CURRENT_USER() at its last "@".
    static std::optional<AccountName> parseUnquoted(const QString &text);

    bool operator==(const AccountName &) const = default;
    /// By user, ignoring case, and then by host.
    bool operator<(const AccountName &other) const;
};

} // namespace tovra
