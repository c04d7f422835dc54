#pragma once

#include "TovraCore/Users/AccountDraft.h"
#include "TovraCore/Users/PrivilegeCatalog.h"

#include <map>

namespace tovra {

class MySQLClient;

/// A server's accounts and what can be given to them.
struct UserAdminSnapshot
{
    std::vector<AccountDetails> accounts; ///< roles included, sorted by name
    std::optional<AccountName> currentUser;
    std::vector<PrivilegeInfo> privileges;
    QStringList plugins;                                     ///< the active authentication plugins
    std::map<AccountName, std::vector<AccountName>> members; ///< who holds each role, sorted

    QSet<QString> privilegeNames() const;
};

/// Reads accounts. The calls block, only read, and pass on a stop. No text that they return holds a password hash.
namespace UserAdmin {

/// What the server said. A statement that failed or does not apply leaves its member empty.
struct Answers
{
    QueryResult users;               ///< mysql.user
    std::vector<TextRow> globalPriv; ///< MariaDB: user, host and attributes as JSON
    std::vector<TextRow> roleEdges;  ///< the role's user and host, then the holder's; MariaDB's roles have no host
    std::vector<TextRow> currentUser;
    std::vector<TextRow> privileges;
    std::vector<TextRow> plugins;
};

struct LoadedAccount
{
    AccountDraft draft;
    QStringList grantLines;
    QStringList unsupportedLines; ///< those of them that the draft does not express
};

/// Throws when the account table cannot be read; everything else has a fallback.
UserAdminSnapshot load(MySQLClient &client, const UserAdminCapabilities &caps);
/// The pure half of `load`.
UserAdminSnapshot snapshot(const Answers &answers, const UserAdminCapabilities &caps);

/// Throws when the account's grants cannot be read.
LoadedAccount loadDraft(const AccountDetails &details, MySQLClient &client, const UserAdminCapabilities &caps);

/// Nothing when the server refuses.
std::optional<QString> showCreate(MySQLClient &client, const AccountName &account);
/// The views, routines, triggers and events that run with the account's rights, as "View shop.v". Empty when the
/// server refuses.
QStringList definedObjects(MySQLClient &client, const AccountName &account);
/// The ids of the user's other connections, from any host.
std::vector<qint64> sessions(MySQLClient &client, const QString &user);

} // namespace UserAdmin

} // namespace tovra
