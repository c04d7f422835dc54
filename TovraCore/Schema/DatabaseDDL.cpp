#include "TovraCore/Schema/DatabaseDDL.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra::DatabaseDDL {

QStringList charsets()
{
    return {"utf8mb4", "utf8mb3", "latin1", "ascii", "binary", "utf16", "utf32", "cp1251", "gbk", "big5", "sjis"};
}

QStringList collations(const ServerFlavor &flavor)
{
    QStringList names{""};
    if (!flavor.isMariaDB)
        names << "utf8mb4_0900_ai_ci"
              << "utf8mb4_0900_as_cs";
    return names
           + QStringList{"utf8mb4_unicode_ci", "utf8mb4_general_ci", "utf8mb4_bin", "latin1_swedish_ci",
                         "ascii_general_ci"};
}

QString create(const QString &name, const QString &charset, const QString &collation)
{
    return "CREATE DATABASE " + SQL::ident(name) + ' ' + charsetClause(charset, collation);
}

QString alter(const QString &name, const QString &charset, const QString &collation)
{
    return "ALTER DATABASE " + SQL::ident(name) + ' ' + charsetClause(charset, collation);
}

QString drop(const QString &name)
{
    return "DROP DATABASE " + SQL::ident(name);
}

QString charsetClause(const QString &charset, const QString &collation)
{
    return "CHARACTER SET " + charset + (collation.isEmpty() ? QString() : " COLLATE " + collation);
}

} // namespace tovra::DatabaseDDL
