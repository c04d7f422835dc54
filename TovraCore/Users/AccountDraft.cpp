#include "TovraCore/Users/AccountDraft.h"

#include "TovraCore/Users/SortedIndex.h"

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
    // The grants are sorted, so that an account with thousands of them is searched by halves.
    const auto [first, last] = std::ranges::equal_range(grants, scope, std::less(), &ScopeGrant::scope);
    const auto held = std::ranges::find(first, last, scope, &ScopeGrant::scope);
    return held == last ? std::nullopt : std::optional(*held);
}

void AccountDraft::update(const GrantScope &scope, const std::function<void(ScopeGrant &)> &change)
{
    if (const auto held = std::ranges::find(grants, scope, &ScopeGrant::scope); held != grants.end())
        return change(*held);
    change(grants.emplace_back(ScopeGrant{scope}));
    std::ranges::stable_sort(grants, std::less(), &ScopeGrant::scope);
}

void AccountDraft::setDefaultRole(const AccountName &role, bool on, const UserAdminCapabilities &caps)
{
    if (!on)
        defaultRoles.erase(role);
    else if (caps.isMariaDB)
        defaultRoles = {role};
    else
        defaultRoles.insert(role);
}

namespace {

template <class T>
void carry(const T &edited, const T &base, T &onto)
{
    if (edited != base)
        onto = edited;
}

/// Takes over into `onto` what the edits removed, changed and added. The lists are walked by their sorted keys, for
/// an account with thousands of grants or roles.
template <class Item, class Key>
void carryEach(const std::vector<Item> &edited, const std::vector<Item> &base, std::vector<Item> &onto, Key Item::*key)
{
    std::vector<Key> removed;
    forEachPair(base, edited, key, [&](const Item *before, const Item *after) {
        if (!after)
            removed.push_back(before->*key);
    });
    std::erase_if(onto, [&](const Item &held) {
        return std::binary_search(removed.begin(), removed.end(), held.*key, std::less());
    });

    const std::vector<size_t> baseIndex = sortedIndex(base, key), editedIndex = sortedIndex(edited, key),
                              ontoIndex = sortedIndex(onto, key);
    std::vector<Item> added;
    for (const Item &item : edited) {
        // Of two with one key, the first counts.
        if (findSorted(edited, editedIndex, key, item.*key) != &item)
            continue;
        if (const Item *before = findSorted(base, baseIndex, key, item.*key); before && *before == item)
            continue;
        if (const Item *held = findSorted(onto, ontoIndex, key, item.*key))
            onto[size_t(held - onto.data())] = item;
        else
            added.push_back(item);
    }
    std::ranges::move(added, std::back_inserter(onto));
}

} // namespace

AccountDraft AccountDraft::rebased(const AccountDraft &base, const AccountDraft &onto) const
{
    AccountDraft result = onto;
    AccountDetails &details = result.details;
    carry(this->details.name, base.details.name, details.name);
    carry(this->details.plugin, base.details.plugin, details.plugin);
    carry(this->details.locked, base.details.locked, details.locked);
    carry(this->details.maxQueries, base.details.maxQueries, details.maxQueries);
    carry(this->details.maxUpdates, base.details.maxUpdates, details.maxUpdates);
    carry(this->details.maxConnections, base.details.maxConnections, details.maxConnections);
    carry(this->details.maxUserConnections, base.details.maxUserConnections, details.maxUserConnections);
    carry(this->details.ssl, base.details.ssl, details.ssl);
    carry(this->details.comment, base.details.comment, details.comment);
    carry(password, base.password, result.password);
    carry(noPassword, base.noPassword, result.noPassword);
    carry(expireNow, base.expireNow, result.expireNow);
    carry(expiry, base.expiry, result.expiry);
    carryEach(grants, base.grants, result.grants, &ScopeGrant::scope);
    std::ranges::stable_sort(result.grants, std::less(), &ScopeGrant::scope);
    carryEach(roles, base.roles, result.roles, &RoleGrant::role);
    for (const AccountName &role : base.defaultRoles) {
        if (!defaultRoles.contains(role))
            result.defaultRoles.erase(role);
    }
    for (const AccountName &role : defaultRoles) {
        if (!base.defaultRoles.contains(role))
            result.defaultRoles.insert(role);
    }
    return result;
}

} // namespace tovra
