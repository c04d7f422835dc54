#pragma once

#include "TovraCore/Users/AccountName.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <vector>

namespace tovra {

enum class PrivilegeLevel { global, database, table, routine };

/// What a privilege applies to. Make one with the named constructors.
struct GrantScope
{
    PrivilegeLevel level = PrivilegeLevel::global;
    QString schema; ///< at the database level a LIKE pattern, as the server stores it
    QString name;   ///< of the table or routine
    QString kind;   ///< "PROCEDURE" or "FUNCTION"

    static GrantScope global() { return {}; }
    /// Exactly this database: its wildcards are escaped, so that "my_app" does not also cover "myXapp".
    static GrantScope database(const QString &name);
    /// Every database that matches, as it was typed.
    static GrantScope pattern(const QString &pattern) { return {PrivilegeLevel::database, pattern}; }
    static GrantScope table(const QString &schema, const QString &name)
    {
        return {PrivilegeLevel::table, schema, name};
    }
    static GrantScope routine(const QString &kind, const QString &schema, const QString &name)
    {
        return {PrivilegeLevel::routine, schema, name, kind};
    }

    /// What stands after ON.
    QString sql() const;
    QString label() const;

    bool operator==(const GrantScope &) const = default;
    /// From the widest level to the narrowest, then by database and name, ignoring case.
    bool operator<(const GrantScope &other) const;
};

/// What an account holds on one scope. Privilege names are in upper case, with single blanks.
struct ScopeGrant
{
    GrantScope scope;
    QSet<QString> privileges;
    bool all = false;
    bool grantOption = false;
    QMap<QString, QStringList> columnPrivileges; ///< by privilege

    bool isEmpty() const { return privileges.isEmpty() && !all && !grantOption && columnPrivileges.isEmpty(); }
    bool has(const QString &privilege) const { return all || privileges.contains(privilege); }
    bool operator==(const ScopeGrant &) const = default;
};

struct RoleGrant
{
    AccountName role;
    bool adminOption = false;

    bool operator==(const RoleGrant &) const = default;
};

/// What SHOW GRANTS says of one account.
struct AccountGrants
{
    std::vector<ScopeGrant> scopes; ///< sorted, each scope once
    std::vector<RoleGrant> roles;   ///< sorted, each role once
    QStringList unsupported;        ///< the lines that the rest cannot express; no plan touches them

    /// Never fails. MariaDB also lists what the account's roles hold: given the owner, those lines are unsupported.
    static AccountGrants parse(const QStringList &lines, const std::optional<AccountName> &owner = std::nullopt);
    bool operator==(const AccountGrants &) const = default;
};

} // namespace tovra
