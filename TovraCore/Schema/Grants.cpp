#include "TovraCore/Schema/Grants.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableOps.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

namespace tovra::Grants {

namespace {

/// A privilege's name as GRANT takes it, from the way the grant tables list it.
QString grantable(const QString &privilege)
{
    return privilege.compare("Delete versioning rows", Qt::CaseInsensitive) == 0 ? QString("DELETE HISTORY")
                                                                                 : privilege.toUpper();
}

} // namespace

std::optional<QStringList> carried(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &name,
                                   const QString &newName)
{
    const bool onTable = kind == ObjectKind::view;
    std::vector<TextRow> rows, columnRows;
    try {
        // MariaDB keeps the names of routines as the UTF-8 bytes read as Latin-1, each encoded again.
        const auto stored = [&](const QString &value) {
            return onTable ? " = " + SQL::literal(value)
                           : " IN (" + SQL::literal(value) + ", CONVERT(CAST(" + SQL::literal(value)
                                 + " AS BINARY) USING latin1))";
        };
        rows = client.strings(onTable ? "SELECT User, Host, Table_priv FROM mysql.tables_priv WHERE Db" + stored(schema)
                                            + " AND Table_name" + stored(name)
                                      : "SELECT User, Host, Proc_priv FROM mysql.procs_priv WHERE Db" + stored(schema)
                                            + " AND Routine_name" + stored(name)
                                            + " AND Routine_type = " + SQL::literal(rawValue(kind).toUpper()));
        if (onTable)
            columnRows = client.strings("SELECT User, Host, Column_name, Column_priv FROM mysql.columns_priv WHERE Db"
                                        + stored(schema) + " AND Table_name" + stored(name) + " ORDER BY Column_name");
    } catch (const ServerError &) {
        return std::nullopt;
    }
    QStringList grants;
    for (const TextRow &row : rows) {
        QStringList privileges;
        bool grantOption = false;
        for (const QString &privilege : field(row, 2).split(',', Qt::SkipEmptyParts)) {
            if (privilege.compare("Grant", Qt::CaseInsensitive) == 0)
                grantOption = true;
            else
                privileges << grantable(privilege);
        }
        // A privilege on some columns only, as "SELECT (`a`, `b`)".
        QList<std::pair<QString, QStringList>> columnPrivileges;
        for (const TextRow &column : columnRows) {
            if (field(column, 0) != field(row, 0) || field(column, 1) != field(row, 1))
                continue;
            for (const QString &privilege : field(column, 3).split(',', Qt::SkipEmptyParts)) {
                const QString wanted = grantable(privilege);
                auto entry = std::ranges::find(columnPrivileges, wanted, &std::pair<QString, QStringList>::first);
                if (entry == columnPrivileges.end())
                    entry = columnPrivileges.insert(columnPrivileges.end(), {wanted, {}});
                entry->second << field(column, 2);
            }
        }
        for (const auto &[privilege, columns] : columnPrivileges)
            privileges << privilege + " (" + SQL::identList(columns) + ')';
        if (privileges.isEmpty())
            continue;
        const QString grantee =
            SQL::literal(field(row, 0)) + (field(row, 1).isEmpty() ? QString() : '@' + SQL::literal(field(row, 1)));
        grants << "GRANT " + privileges.join(", ") + " ON " + (onTable ? QString("TABLE") : rawValue(kind).toUpper())
                      + ' ' + SQL::qualified(schema, newName) + " TO " + grantee
                      + (grantOption ? " WITH GRANT OPTION" : "");
    }
    return grants;
}

QStringList give(MySQLClient &client, const QStringList &grants)
{
    QStringList failures;
    for (const QString &grant : grants) {
        try {
            client.query(grant);
        } catch (const std::exception &error) {
            failures << "Couldn't give back a grant (" + grant + "): " + QString::fromUtf8(error.what());
        }
    }
    return failures;
}

QString unread(const QString &name, const QString &newName)
{
    return "The grants on " + name + " couldn't be read, so any that other accounts held on it weren't given to "
           + newName + '.';
}

QStringList renameTable(MySQLClient &client, const QString &schema, const QString &table, const QString &newName)
{
    const std::optional<QStringList> grants = carried(client, ObjectKind::view, schema, table, newName);
    {
        const OriginScope action(QueryOrigin::action);
        client.query(TableOps::rename(schema, table, newName));
    }
    if (!grants)
        return {unread(table, newName)};
    return give(client, *grants);
}

} // namespace tovra::Grants
