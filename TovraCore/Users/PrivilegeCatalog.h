#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Server/QueryResult.h"
#include "TovraCore/Users/Grants.h"

namespace tovra {

/// A privilege that the server knows.
struct PrivilegeInfo
{
    QString name;
    QString context;
    QString comment;

    bool isDynamic() const;
    bool operator==(const PrivilegeInfo &) const = default;
};

enum class PrivilegeGroup { data, structure, administration, dynamic };

constexpr auto enumCases(PrivilegeGroup)
{
    using enum PrivilegeGroup;
    return std::to_array<EnumCase<PrivilegeGroup>>({
        {data, "data", "Data"},
        {structure, "structure", "Structure"},
        {administration, "administration", "Administration"},
        {dynamic, "dynamic", "Dynamic (fine-grained admin)"},
    });
}

/// What the server does not tell about privileges. Names are in upper case, with single blanks.
namespace PrivilegeCatalog {

/// For a server whose own list cannot be read.
std::vector<PrivilegeInfo> fallback();
/// From the rows of SHOW PRIVILEGES, without those that cannot be ticked.
std::vector<PrivilegeInfo> parse(const std::vector<TextRow> &rows);

bool applies(const QString &name, PrivilegeLevel level);
PrivilegeGroup group(const QString &name);
/// The static privileges in their customary order, then the others alphabetically.
QStringList sorted(QStringList names);
/// The names that apply at the level, grouped and sorted for display. No group is empty.
std::vector<std::pair<PrivilegeGroup, QStringList>> ordered(const QStringList &names, PrivilegeLevel level);

} // namespace PrivilegeCatalog

/// A bundle of privileges.
struct GrantPreset
{
    QString name;
    QString detail;
    QSet<QString> privileges;
    bool all = false;

    static const GrantPreset readOnly, readWrite, developer, backup, monitoring, full;
    /// Those offered on a database, table or routine.
    static std::vector<GrantPreset> database() { return {readOnly, readWrite, developer, full}; }
    static std::vector<GrantPreset> global() { return {readOnly, readWrite, developer, backup, monitoring, full}; }

    /// Those that apply at the level, under the names that the server knows. With no known names, all that apply.
    QSet<QString> privilegesFor(PrivilegeLevel level, const QSet<QString> &known) const;
    /// Replaces the grant's privileges, and leaves its grant option and column privileges.
    void applyTo(ScopeGrant &grant, const QSet<QString> &known) const;

    bool operator==(const GrantPreset &) const = default;
};

} // namespace tovra
