#pragma once

#include "TovraCore/Base/Error.h"
#include "TovraCore/Users/AccountDraft.h"

namespace tovra {

/// Why a draft cannot be applied.
class UserAdminPlanError : public Error
{
public:
    using Error::Error;
};

/// The statements that change accounts, without semicolons. Pure. They hold passwords in the clear: show them
/// through SQL::redactingSecrets.
namespace UserAdminSQL {

/// What takes the server from `original` to `draft`, in order; without an original, what creates the account.
/// Clauses that the server lacks are left out. Throws UserAdminPlanError.
QStringList plan(const std::optional<AccountDraft> &original, const AccountDraft &draft,
                 const UserAdminCapabilities &caps);
QString drop(const AccountDetails &account);

/// `account` is an AccountName's SQL.
QStringList grantStatements(const std::vector<ScopeGrant> &from, const std::vector<ScopeGrant> &to,
                            const QString &account);
/// For the roles and default roles of the two drafts.
QStringList roleStatements(const AccountDraft &from, const AccountDraft &to, const QString &account,
                           const UserAdminCapabilities &caps);

/// Whether an account with this authentication plugin logs in with a password that the server stores.
bool takesPassword(const QString &plugin, const UserAdminCapabilities &caps);

/// At least 8 characters, of all four classes, without those that are easily confused.
QString generatePassword(qsizetype length = 20);
/// From 0 for none to 4.
int strength(const QString &password);

} // namespace UserAdminSQL

} // namespace tovra
