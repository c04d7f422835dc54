#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Users/PrivilegeCatalog.h"
#include "TovraCore/Users/SortedIndex.h"
#include "TovraCore/Users/UserAdminSQL.h"

namespace tovra::UserAdminSQL {

namespace {

using ColumnPrivileges = QMap<QString, QStringList>;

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
    forEachPair(from, to, &ScopeGrant::scope, [&](const ScopeGrant *before, const ScopeGrant *after) {
        const GrantScope &scope = (before ? before : after)->scope;
        statements +=
            scopeStatements(before ? *before : ScopeGrant{scope}, after ? *after : ScopeGrant{scope}, account);
    });
    return statements;
}

QStringList roleStatements(const AccountDraft &from, const AccountDraft &to, const QString &account,
                           const UserAdminCapabilities &caps)
{
    QStringList statements, defaultNames;
    std::set<AccountName> defaults;
    // A role that is revoked stops being a default, even when it is granted again at once.
    bool regrantsDefault = false;
    forEachPair(from.roles, to.roles, &RoleGrant::role, [&](const RoleGrant *before, const RoleGrant *after) {
        const AccountName &role = (before ? before : after)->role;
        const bool revokes = before && (!after || (before->adminOption && !after->adminOption));
        if (revokes)
            statements << "REVOKE " + role.sql() + " FROM " + account;
        if (after && (!before || *after != *before))
            statements << "GRANT " + role.sql() + " TO " + account + (after->adminOption ? " WITH ADMIN OPTION" : "");
        if (after && to.defaultRoles.contains(role)) {
            defaults.insert(role);
            defaultNames << role.sql();
            regrantsDefault |= revokes;
        }
    });

    // MariaDB names the account with FOR, and a role of its has no default role.
    if ((defaults != from.defaultRoles || regrantsDefault) && !(caps.isMariaDB && to.details.name.isHostless))
        statements << "SET DEFAULT ROLE " + (defaults.empty() ? "NONE" : defaultNames.join(", "))
                          + (caps.isMariaDB ? " FOR " : " TO ") + account;
    return statements;
}

} // namespace tovra::UserAdminSQL
