#include "TovraCore/Users/Grants.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Users/GrantParser.h"

#include <QRegularExpression>

namespace tovra {

namespace {

QString databaseLabel(const QString &pattern)
{
    static const QRegularExpression escaped(R"(\\([_%\\]))");
    if (QString(pattern).remove(escaped).contains('%'))
        return "Databases matching " + pattern;
    return QString(pattern).replace(escaped, "\\1");
}

void merge(ScopeGrant &held, const ScopeGrant &added)
{
    held.scope = added.scope;
    held.privileges += added.privileges;
    held.all |= added.all;
    held.grantOption |= added.grantOption;
    for (const auto &[privilege, columns] : added.columnPrivileges.asKeyValueRange()) {
        QStringList &known = held.columnPrivileges[privilege];
        const bool joins = !known.isEmpty();
        known += columns;
        if (joins) {
            known.removeDuplicates();
            known.sort();
        }
    }
}

} // namespace

GrantScope GrantScope::database(const QString &name)
{
    return pattern(QString(name).replace('\\', "\\\\").replace('_', "\\_").replace('%', "\\%"));
}

QString GrantScope::sql() const
{
    if (level == PrivilegeLevel::global)
        return "*.*";
    if (level == PrivilegeLevel::database)
        return SQL::ident(schema) + ".*";
    return (level == PrivilegeLevel::routine ? kind + ' ' : QString()) + SQL::ident(schema) + '.' + SQL::ident(name);
}

QString GrantScope::label() const
{
    if (level == PrivilegeLevel::global)
        return "Everything (all databases)";
    if (level == PrivilegeLevel::database)
        return databaseLabel(schema);
    const QString prefix =
        level == PrivilegeLevel::routine ? kind.left(1).toUpper() + kind.mid(1).toLower() + ' ' : QString();
    return prefix + schema + '.' + name;
}

bool GrantScope::operator<(const GrantScope &other) const
{
    // Without making strings: an account's thousands of scopes are sorted and searched with it.
    if (level != other.level)
        return level < other.level;
    for (const auto &[mine, theirs] : {std::pair(&schema, &other.schema), std::pair(&name, &other.name)}) {
        if (*mine == *theirs)
            continue;
        if (const int order = mine->compare(*theirs, Qt::CaseInsensitive))
            return order < 0;
    }
    return std::tie(kind, schema, name) < std::tie(other.kind, other.schema, other.name);
}

AccountGrants AccountGrants::parse(const QStringList &lines, const std::optional<AccountName> &owner)
{
    AccountGrants grants;
    std::map<GrantScope, ScopeGrant> scopes;
    std::map<AccountName, bool> adminOptions;
    for (const QString &text : lines) {
        const auto line = GrantParser::parse(text);
        if (!line || (owner && (line->grantee.user != owner->user || line->grantee.isHostless != owner->isHostless))) {
            grants.unsupported << text;
            continue;
        }
        if (line->privileges)
            merge(scopes[line->privileges->scope], *line->privileges);
        // A name without a host is MariaDB's role, and to MySQL one of any host.
        for (RoleGrant granted : line->roles) {
            if (granted.role.isHostless && !owner)
                granted.role = {granted.role.user, "%"};
            adminOptions[granted.role] |= granted.adminOption;
        }
    }
    for (const auto &[scope, grant] : scopes)
        grants.scopes.push_back(grant);
    for (const auto &[role, adminOption] : adminOptions)
        grants.roles.push_back({role, adminOption});
    return grants;
}

} // namespace tovra
