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
    const auto key = [](const AccountName &name) {
        return std::tuple(name.user.toLower(), name.host, name.user, name.isHostless);
    };
    return key(*this) < key(other);
}

} // namespace tovra
