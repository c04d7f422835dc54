#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Users/Grants.h"
#include "TovraCore/Users/UserAdminCapabilities.h"

#include <functional>
#include <set>

namespace tovra {

enum class SSLRequirement { none, ssl, x509, specified };

/// The raw values are those of the server's ssl_type column.
constexpr auto enumCases(SSLRequirement)
{
    using enum SSLRequirement;
    return std::to_array<EnumCase<SSLRequirement>>({
        {none, "", "Not required"},
        {ssl, "ANY", "TLS required"},
        {x509, "X509", "Client certificate (X509)"},
        {specified, "SPECIFIED", "Specific cipher / issuer"},
    });
}

/// An account or role as the server lists it. A limit of 0 is no limit.
struct AccountDetails
{
    AccountName name;
    QString plugin;
    QStringList alternativePlugins; ///< MariaDB's further ways to log in, such as root's unix_socket
    bool locked = false;
    bool passwordExpired = false;
    std::optional<qint64> passwordLifetime; ///< in days; 0 for never, nothing for the server's default
    std::optional<QString> passwordLastChanged;
    qint64 maxQueries = 0; ///< this and the next two count per hour
    qint64 maxUpdates = 0;
    qint64 maxConnections = 0;
    qint64 maxUserConnections = 0;
    SSLRequirement ssl = SSLRequirement::none;
    QString comment;
    bool isRole = false;
    bool hasPassword = true;

    bool operator==(const AccountDetails &) const = default;
};

struct PasswordExpiry
{
    enum class Kind { serverDefault, never, days };

    Kind kind = Kind::serverDefault;
    qint64 interval = 0; ///< for `days`

    static PasswordExpiry serverDefault() { return {}; }
    static PasswordExpiry never() { return {Kind::never}; }
    static PasswordExpiry days(qint64 count) { return {Kind::days, count}; }

    QString sql() const;
    bool operator==(const PasswordExpiry &) const = default;
};

/// An account being edited. It has edits when it differs from the draft that was loaded.
struct AccountDraft
{
    AccountDetails details;
    QString password; ///< empty keeps the present one
    bool noPassword = false;
    bool expireNow = false;
    PasswordExpiry expiry;
    std::vector<ScopeGrant> grants; ///< sorted by scope
    std::vector<RoleGrant> roles;
    std::set<AccountName> defaultRoles;
    bool isNew = false;

    static AccountDraft of(const AccountDetails &details, const AccountGrants &grants,
                           std::set<AccountName> defaultRoles = {}, bool isNew = false);
    /// A blank user or role.
    static AccountDraft newUser(const UserAdminCapabilities &caps, bool role = false);

    std::optional<ScopeGrant> grant(const GrantScope &scope) const;
    /// Changes the scope's grant, adding an empty one first if there is none.
    void update(const GrantScope &scope, const std::function<void(ScopeGrant &)> &change);

    /// Makes `role` one of the roles activated at login, or no longer one. MariaDB activates only one, so there
    /// choosing a role gives up the one chosen before.
    void setDefaultRole(const AccountName &role, bool on, const UserAdminCapabilities &caps);

    /// What this draft, edited from `base`, becomes over `onto`: each setting, scope and role that the edits changed
    /// takes the edited value, and everything else the value of `onto`. So a draft survives a reload of its account
    /// without undoing what others changed meanwhile.
    AccountDraft rebased(const AccountDraft &base, const AccountDraft &onto) const;

    bool operator==(const AccountDraft &) const = default;
};

} // namespace tovra
