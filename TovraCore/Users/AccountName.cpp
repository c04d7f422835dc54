#include "TovraCore/Users/AccountName.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra {

QString AccountName::display() const
{
    return isHostless ? user : user + '@' + host;
}

QString AccountName::sql() const
{
    return isHostless ? SQL::literal(user) : SQL::literal(user) + '@' + SQL::literal(host);
}

bool AccountName::isSystem() const
{
    return user.startsWith(u"mysql.") || user == u"mariadb.sys";
}

std::optional<AccountName> AccountName::parseUnquoted(const QString &text)
{
    if (const qsizetype at = text.lastIndexOf('@'); at >= 0)
        return AccountName{text.left(at), text.mid(at + 1)};
    return text.isEmpty() ? std::nullopt : std::optional(AccountName{text, "%"});
}

bool AccountName::operator<(const AccountName &other) const
{
    // Without making strings: a server's thousands of accounts and roles are sorted and paired with it.
    if (const int order = user.compare(other.user, Qt::CaseInsensitive))
        return order < 0;
    return std::tie(host, user, isHostless) < std::tie(other.host, other.user, other.isHostless);
}

} // namespace tovra
