#pragma once

#include "TovraCore/Users/Grants.h"

/// Reads the lines of SHOW GRANTS, and no SQL beyond the shapes that it prints. Pure.
namespace tovra::GrantParser {

/// One GRANT, of either privileges or roles.
struct Line
{
    std::optional<ScopeGrant> privileges;
    std::vector<RoleGrant> roles;
    AccountName grantee;
};

/// Nothing for what the model cannot express, such as PROXY or a partial revoke.
std::optional<Line> parse(const QString &line);

/// A privilege's name in upper case, with single blanks.
QString normalize(const QString &name);

} // namespace tovra::GrantParser
