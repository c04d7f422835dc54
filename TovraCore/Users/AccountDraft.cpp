#include "TovraCore/Users/AccountDraft.h"

namespace tovra {

QString PasswordExpiry::sql() const
{
    if (kind == Kind::days)
        return "PASSWORD EXPIRE INTERVAL " + QString::number(std::max<qint64>(interval, 1)) + " DAY";
    return kind == Kind::never ? "PASSWORD EXPIRE NEVER" : "PASSWORD EXPIRE DEFAULT";
}

AccountDraft AccountDraft::of(const AccountDetails &details, const AccountGrants &grants,
                              std::set<AccountName> defaultRoles, bool isNew)
{
    AccountDraft draft{.details = details,
                       .grants = grants.scopes,
                       .roles = grants.roles,
                       .defaultRoles = std::move(defaultRoles),
                       .isNew = isNew};
    if (const auto lifetime = details.passwordLifetime)
        draft.expiry = *lifetime > 0 ? PasswordExpiry::days(*lifetime) : PasswordExpiry::never();
    return draft;
}

AccountDraft AccountDraft::newUser(const UserAdminCapabilities &caps, bool role)
{
    const AccountName name = role && caps.isMariaDB ? AccountName{.isHostless = true} : AccountName{.host = "%"};
    return {.details = {.name = name, .plugin = caps.defaultPlugin, .locked = role, .isRole = role}, .isNew = true};
}

std::optional<ScopeGrant> AccountDraft::grant(const GrantScope &scope) const
{
    const auto held = std::ranges::find(grants, scope, &ScopeGrant::scope);
    return held == grants.end() ? std::nullopt : std::optional(*held);
}

void AccountDraft::update(const GrantScope &scope, const std::function<void(ScopeGrant &)> &change)
{
    if (const auto held = std::ranges::find(grants, scope, &ScopeGrant::scope); held != grants.end())
        return change(*held);
    change(grants.emplace_back(ScopeGrant{scope}));
    std::ranges::stable_sort(grants, std::less(), &ScopeGrant::scope);
}

} // namespace tovra
