#include "TovraCore/Users/PrivilegeCatalog.h"

#include "TovraCore/Users/GrantParser.h"

namespace tovra {

namespace {

struct StaticPrivilege
{
    const char *name;
    PrivilegeGroup group = PrivilegeGroup::administration;
    PrivilegeLevel narrowest = PrivilegeLevel::global; ///< a routine's privileges apply to no table
};

constexpr auto staticPrivileges = [] {
    using enum PrivilegeGroup;
    using enum PrivilegeLevel;
    return std::to_array<StaticPrivilege>({
        {"SELECT", data, table},
        {"INSERT", data, table},
        {"UPDATE", data, table},
        {"DELETE", data, table},
        {"EXECUTE", data, routine},
        {"SHOW VIEW", data, table},
        {"CREATE TEMPORARY TABLES", data, database},
        {"LOCK TABLES", data, database},
        {"CREATE", structure, table},
        {"ALTER", structure, table},
        {"DROP", structure, table},
        {"INDEX", structure, table},
        {"REFERENCES", structure, table},
        {"CREATE VIEW", structure, table},
        {"CREATE ROUTINE", structure, database},
        {"ALTER ROUTINE", structure, routine},
        {"EVENT", structure, database},
        {"TRIGGER", structure, table},
        {"SHOW DATABASES"},
        {"PROCESS"},
        {"RELOAD"},
        {"SHUTDOWN"},
        {"FILE"},
        {"SUPER"},
        {"REPLICATION CLIENT"},
        {"REPLICATION SLAVE"},
        {"CREATE USER"},
        {"CREATE ROLE"},
        {"DROP ROLE"},
        {"CREATE TABLESPACE"},
    });
}();

/// The privilege's row, or the table's end.
const StaticPrivilege *findStatic(const QString &name)
{
    return std::ranges::find(staticPrivileges, name, &StaticPrivilege::name);
}

} // namespace

bool PrivilegeInfo::isDynamic() const
{
    return PrivilegeCatalog::group(name) == PrivilegeGroup::dynamic;
}

namespace PrivilegeCatalog {

std::vector<PrivilegeInfo> fallback()
{
    std::vector<PrivilegeInfo> privileges;
    for (const StaticPrivilege &privilege : staticPrivileges)
        privileges.push_back({privilege.name});
    return privileges;
}

std::vector<PrivilegeInfo> parse(const std::vector<TextRow> &rows)
{
    static const QStringList skipped{"", "GRANT OPTION", "USAGE", "PROXY"};
    std::vector<PrivilegeInfo> privileges;
    for (const TextRow &row : rows) {
        if (const QString name = GrantParser::normalize(field(row, 0)); !skipped.contains(name))
            privileges.push_back({name, field(row, 1), field(row, 2)});
    }
    return privileges;
}

bool applies(const QString &name, PrivilegeLevel level)
{
    const StaticPrivilege *privilege = findStatic(name);
    const PrivilegeLevel narrowest =
        privilege == staticPrivileges.end() ? PrivilegeLevel::global : privilege->narrowest;
    return level == narrowest || (level < narrowest && level != PrivilegeLevel::table);
}

PrivilegeGroup group(const QString &name)
{
    if (const StaticPrivilege *privilege = findStatic(name); privilege != staticPrivileges.end())
        return privilege->group;
    // MariaDB has no dynamic privileges, but it has READ_ONLY ADMIN.
    return name.contains('_') && !name.contains(' ') ? PrivilegeGroup::dynamic : PrivilegeGroup::administration;
}

QStringList sorted(QStringList names)
{
    std::ranges::sort(names, {}, [](const QString &name) { return std::pair(findStatic(name), name); });
    return names;
}

std::vector<std::pair<PrivilegeGroup, QStringList>> ordered(const QStringList &names, PrivilegeLevel level)
{
    std::map<PrivilegeGroup, QStringList> groups;
    for (const QString &name : sorted(names)) {
        if (applies(name, level))
            groups[group(name)] << name;
    }
    return {groups.begin(), groups.end()};
}

} // namespace PrivilegeCatalog

const GrantPreset GrantPreset::readOnly{"Read only", "SELECT, SHOW VIEW", {"SELECT", "SHOW VIEW"}};

const GrantPreset GrantPreset::readWrite{
    "Read & write", "Read, plus INSERT, UPDATE, DELETE, EXECUTE, temporary tables, locks",
    readOnly.privileges
        + QSet<QString>{"INSERT", "UPDATE", "DELETE", "EXECUTE", "CREATE TEMPORARY TABLES", "LOCK TABLES"}};

const GrantPreset GrantPreset::developer{
    "Developer", "Read & write, plus create, alter and drop tables, views, routines, events, triggers",
    readWrite.privileges
        + QSet<QString>{"CREATE", "ALTER", "DROP", "INDEX", "REFERENCES", "CREATE VIEW", "CREATE ROUTINE",
                        "ALTER ROUTINE", "EVENT", "TRIGGER"}};

const GrantPreset GrantPreset::backup{"Backup operator",
                                      "Everything mysqldump / MySQL Shell dumps need",
                                      {"SELECT", "SHOW VIEW", "LOCK TABLES", "RELOAD", "PROCESS", "EVENT", "TRIGGER",
                                       "REPLICATION CLIENT", "BACKUP_ADMIN"}};

const GrantPreset GrantPreset::monitoring{
    "Monitoring", "PROCESS and REPLICATION CLIENT, for dashboards and exporters", {"PROCESS", "REPLICATION CLIENT"}};

const GrantPreset GrantPreset::full{"Full access", "ALL PRIVILEGES", {}, true};

QSet<QString> GrantPreset::privilegesFor(PrivilegeLevel level, const QSet<QString> &known) const
{
    const QString mariaDBName = "BINLOG MONITOR";
    QSet<QString> chosen;
    for (QString privilege : privileges) {
        if (privilege == "REPLICATION CLIENT" && known.contains(mariaDBName))
            privilege = mariaDBName;
        if (PrivilegeCatalog::applies(privilege, level) && (known.isEmpty() || known.contains(privilege)))
            chosen << privilege;
    }
    return chosen;
}

void GrantPreset::applyTo(ScopeGrant &grant, const QSet<QString> &known) const
{
    grant.all = all;
    grant.privileges = privilegesFor(grant.scope.level, known);
}

} // namespace tovra
