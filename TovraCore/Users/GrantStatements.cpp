#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Users/PrivilegeCatalog.h"
#include "TovraCore/Users/UserAdminSQL.h"

namespace tovra::UserAdminSQL {

namespace {

using ColumnPrivileges = QMap<QString, QStringList>;

/// The entries of both lists side by side, in the order of their keys. Of two with one key, the first counts.
template <class Entry, class Key>
auto paired(const std::vector<Entry> &from, const std::vector<Entry> &to, Key Entry::*key)
{
    std::map<Key, std::pair<std::optional<Entry>, std::optional<Entry>>> pairs;
    for (const Entry &entry : from | std::views::reverse)
        pairs[entry.*key].first = entry;
    for (const Entry &entry : to | std::views::reverse)
        pairs[entry.*key].second = entry;
    return pairs;
}

QString list(const QSet<QString> &privileges)
{
    return PrivilegeCatalog::sorted(privileges.values()).join(", ");
}

/// "SELECT (`a`, `b`), UPDATE (`c`)", for what `these` has and `those` lacks.
QString columnList(const ColumnPrivileges &these, const ColumnPrivileges &those)
{
    QStringList items;
    for (const QString &privilege : PrivilegeCatalog::sorted(these.keys())) {
        QStringList columns = these[privilege];
        columns.removeIf([&](const QString &column) { return those[privilege].contains(column); });
        if (!columns.isEmpty())
            items << privilege + " (" + SQL::identList(columns) + ')';
    }
    return items.join(", ");
}

QStringList scopeStatements(const ScopeGrant &from, const ScopeGrant &to, const QString &account)
{
    QStringList statements;
    const auto grant = [&](const QString &privileges) {
        if (!privileges.isEmpty())
            statements << "GRANT " + privileges + " ON " + to.scope.sql() + " TO " + account;
    };
    const auto revoke = [&](const QString &privileges) {
        if (!privileges.isEmpty())
            statements << "REVOKE " + privileges + " ON " + to.scope.sql() + " FROM " + account;
    };

    // Revoking a privilege on a table takes it off the table's columns too.
    ColumnPrivileges columnsLeft = from.columnPrivileges;
    if (to.all && !from.all) {
        grant("ALL PRIVILEGES");
    } else if (from.all && !to.all) {
        revoke("ALL PRIVILEGES");
        grant(list(to.privileges));
        columnsLeft.clear();
    } else if (!to.all) {
        const QSet<QString> removed = from.privileges - to.privileges;
        grant(list(to.privileges - from.privileges));
        revoke(list(removed));
        for (const QString &privilege : removed)
            columnsLeft.remove(privilege);
    }
    grant(columnList(to.columnPrivileges, columnsLeft));
    revoke(columnList(columnsLeft, to.columnPrivileges));

    if (to.grantOption && !from.grantOption)
        grant("GRANT OPTION");
    if (from.grantOption && !to.grantOption)
        revoke("GRANT OPTION");
    return statements;
}

} // namespace

QStringList grantStatements(const std::vector<ScopeGrant> &from, const std::vector<ScopeGrant> &to,
                            const QString &account)
{
    QStringList statements;
    const auto sortedOnce = [](const std::vector<ScopeGrant> &grants) {
        const auto outOfOrder = [](const GrantScope &left, const GrantScope &right) { return !(left < right); };
        return std::ranges::adjacent_find(grants, outOfOrder, &ScopeGrant::scope) == grants.end();
    };
    if (!sortedOnce(from) || !sortedOnce(to)) {
        for (const auto &[scope, sides] : paired(from, to, &ScopeGrant::scope)) {
            const ScopeGrant nothing{scope};
            statements += scopeStatements(sides.first.value_or(nothing), sides.second.value_or(nothing), account);
        }
        return statements;
    }
    // As a draft keeps them, sorted with each scope once: one walk along both, for an account with thousands.
    auto before = from.begin(), after = to.begin();
    while (before != from.end() || after != to.end()) {
        if (after == to.end() || (before != from.end() && before->scope < after->scope)) {
            statements += scopeStatements(*before, ScopeGrant{before->scope}, account);
            ++before;
        } else if (before == from.end() || after->scope < before->scope) {
            statements += scopeStatements(ScopeGrant{after->scope}, *after, account);
            ++after;
        } else {
            statements += scopeStatements(*before++, *after++, account);
        }
    }
    return statements;
}

QStringList roleStatements(const AccountDraft &from, const AccountDraft &to, const QString &account,
                           const UserAdminCapabilities &caps)
{
    QStringList statements, defaultNames;
    std::set<AccountName> defaults;
    for (const auto &[role, sides] : paired(from.roles, to.roles, &RoleGrant::role)) {
        const auto &[before, after] = sides;
        if (before && (!after || (before->adminOption && !after->adminOption)))
            statements << "REVOKE " + role.sql() + " FROM " + account;
        if (after && after != before)
            statements << "GRANT " + role.sql() + " TO " + account + (after->adminOption ? " WITH ADMIN OPTION" : "");
        if (after && to.defaultRoles.contains(role)) {
            defaults.insert(role);
            defaultNames << role.sql();
        }
    }

    // A role that is revoked stops being a default, even when it is granted again at once.
    const bool regrantsDefault = std::ranges::any_of(
        defaultNames, [&](const QString &role) { return statements.contains("REVOKE " + role + " FROM " + account); });
    // MariaDB names the account with FOR, and a role of its has no default role.
    if ((defaults != from.defaultRoles || regrantsDefault) && !(caps.isMariaDB && to.details.name.isHostless))
        statements << "SET DEFAULT ROLE " + (defaults.empty() ? "NONE" : defaultNames.join(", "))
                          + (caps.isMariaDB ? " FOR " : " TO ") + account;
    return statements;
}

} // namespace tovra::UserAdminSQL
