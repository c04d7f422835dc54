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
    // Case is folded only from where the names first differ: names of one server often share a long start, and two
    // lists of one account are mostly the same names.
    qsizetype at = std::ranges::mismatch(user, other.user).in1 - user.begin();
    if (at > 0 && user[at - 1].isHighSurrogate())
        --at;
    if (const int order = QStringView(user).sliced(at).compare(QStringView(other.user).sliced(at), Qt::CaseInsensitive))
        return order < 0;
    return std::tie(host, user, isHostless) < std::tie(other.host, other.user, other.isHostless);
}

} // namespace tovra
