#include "TovraCore/Users/UserAdmin.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QJsonDocument>

namespace tovra {

QSet<QString> UserAdminSnapshot::privilegeNames() const
{
    QSet<QString> names;
    for (const PrivilegeInfo &privilege : privileges)
        names << privilege.name;
    return names;
}

namespace UserAdmin {

namespace {

std::vector<TextRow> rowsOrNone(MySQLClient &client, const QString &sql)
{
    return unlessRefused([&] { return client.strings(sql); }).value_or(std::vector<TextRow>());
}

QStringList firstValues(const std::vector<TextRow> &rows)
{
    QStringList values;
    for (const TextRow &row : rows) {
        if (!row.empty() && row.front())
            values << *row.front();
    }
    return values;
}

QStringList masked(QStringList lines)
{
    std::ranges::transform(lines, lines.begin(), SQL::redactingSecrets);
    return lines;
}

AccountDetails accountInRow(const QueryResult &users, qsizetype row)
{
    const auto value = [&](const char *column) {
        const auto index = users.columnIndex(column);
        return index ? users.text(row, *index) : std::nullopt;
    };
    const auto text = [&](const char *column) { return value(column).value_or(QString()); };

    bool hasLifetime = false;
    const qint64 lifetime = text("password_lifetime").toLongLong(&hasLifetime);
    const bool isMariaDBRole = text("is_role") == "Y";
    return {
        .name = {text("user"), text("host"), isMariaDBRole},
        .plugin = text("plugin"),
        .locked = text("account_locked") == "Y",
        .passwordExpired = text("password_expired") == "Y",
        .passwordLifetime = hasLifetime ? std::optional(lifetime) : std::nullopt,
        .passwordLastChanged = value("password_last_changed"),
        .maxQueries = text("max_questions").toLongLong(),
        .maxUpdates = text("max_updates").toLongLong(),
        .maxConnections = text("max_connections").toLongLong(),
        .maxUserConnections = text("max_user_connections").toLongLong(),
        .ssl = fromRawValue<SSLRequirement>(text("ssl_type").toUpper()).value_or(SSLRequirement::none),
        .comment = QJsonDocument::fromJson(text("user_attributes").toUtf8())["metadata"]["comment"].toString(),
        .isRole = isMariaDBRole,
        .hasPassword = !text("authentication_string").isEmpty() || !text("password").isEmpty(),
    };
}

/// What MariaDB's mysql.user, a view, leaves out.
void addGlobalPriv(AccountDetails &account, const QJsonDocument &attributes)
{
    account.locked = attributes["account_locked"].toBool();
    if (const qint64 lifetime = attributes["password_lifetime"].toInteger(-1); lifetime >= 0)
        account.passwordLifetime = lifetime;
    if (const qint64 changed = attributes["password_last_changed"].toInteger(); changed > 0)
        account.passwordLastChanged = QDateTime::fromSecsSinceEpoch(changed).toString("yyyy-MM-dd HH:mm:ss");
    for (const QJsonValue method : attributes["auth_or"].toArray()) {
        if (method["plugin"].isString())
            account.alternativePlugins << method["plugin"].toString();
    }
}

/// MySQL does not mark its roles, but creates them in this state.
bool looksLikeRole(const AccountDetails &account)
{
    return account.locked && account.passwordExpired && !account.hasPassword && !account.name.isSystem();
}

std::set<AccountName> defaultRoles(MySQLClient &client, const AccountName &account, const UserAdminCapabilities &caps)
{
    const QString where = " WHERE USER = " + SQL::literal(account.user) + " AND HOST = " + SQL::literal(account.host);
    std::set<AccountName> roles;
    // MariaDB keeps one default role, of no host, beside the account; a role has none.
    if (caps.isMariaDB) {
        if (account.isHostless)
            return roles;
        for (const TextRow &row : rowsOrNone(client, "SELECT default_role FROM mysql.user" + where)) {
            if (!field(row, 0).isEmpty())
                roles.insert({.user = field(row, 0), .isHostless = true});
        }
        return roles;
    }
    for (const TextRow &row :
         rowsOrNone(client, "SELECT DEFAULT_ROLE_USER, DEFAULT_ROLE_HOST FROM mysql.default_roles" + where))
        roles.insert({field(row, 0), field(row, 1)});
    return roles;
}

} // namespace

UserAdminSnapshot load(MySQLClient &client, const UserAdminCapabilities &caps)
{
    Answers answers;
    try {
        answers.users = client.query("SELECT * FROM mysql.user", 100'000);
    } catch (const ServerError &error) {
        if (error.isConnectionLost())
            throw;
        throw TovraError::preflight("Listing users needs SELECT on mysql.user. (" + error.message() + ')');
    }
    if (caps.isMariaDB)
        answers.globalPriv = rowsOrNone(client, "SELECT User, Host, Priv FROM mysql.global_priv");
    if (caps.roles && caps.isMariaDB)
        answers.roleEdges = rowsOrNone(client, "SELECT Role, '', User, Host FROM mysql.roles_mapping");
    else if (caps.roles)
        answers.roleEdges = rowsOrNone(client, "SELECT FROM_USER, FROM_HOST, TO_USER, TO_HOST FROM mysql.role_edges");
    answers.currentUser = rowsOrNone(client, "SELECT CURRENT_USER()");
    answers.privileges = rowsOrNone(client, "SHOW PRIVILEGES");
    answers.plugins = rowsOrNone(client, "SELECT PLUGIN_NAME FROM information_schema.PLUGINS WHERE PLUGIN_TYPE = "
                                         "'AUTHENTICATION' AND PLUGIN_STATUS = 'ACTIVE' ORDER BY PLUGIN_NAME");
    return snapshot(answers, caps);
}

UserAdminSnapshot snapshot(const Answers &answers, const UserAdminCapabilities &caps)
{
    UserAdminSnapshot result{
        .currentUser = AccountName::parseUnquoted(firstValues(answers.currentUser).value(0)),
        .privileges =
            answers.privileges.empty() ? PrivilegeCatalog::fallback() : PrivilegeCatalog::parse(answers.privileges),
        .plugins = firstValues(answers.plugins),
    };
    if (result.plugins.isEmpty())
        result.plugins << caps.defaultPlugin;

    QHash<std::pair<QString, QString>, QString> globalPriv;
    for (const TextRow &row : answers.globalPriv)
        globalPriv.insert({field(row, 0), field(row, 1)}, field(row, 2));
    QSet<QString> hostlessRoles;
    for (qsizetype row = 0; row < answers.users.rowCount(); ++row) {
        AccountDetails &account = result.accounts.emplace_back(accountInRow(answers.users, row));
        if (const QString attributes = globalPriv.value({account.name.user, account.name.host}); !attributes.isEmpty())
            addGlobalPriv(account, QJsonDocument::fromJson(attributes.toUtf8()));
        if (account.name.isHostless)
            hostlessRoles.insert(account.name.user);
    }

    // A MariaDB role that holds another is named without a host, as a holder too.
    const auto name = [&](const QString &user, const QString &host) {
        return AccountName{user, host, host.isEmpty() && hostlessRoles.contains(user)};
    };
    for (const TextRow &edge : answers.roleEdges)
        result.members[name(field(edge, 0), field(edge, 1))].push_back(name(field(edge, 2), field(edge, 3)));
    for (auto &[role, holders] : result.members)
        std::ranges::sort(holders, std::less());
    for (AccountDetails &account : result.accounts)
        account.isRole |= caps.roles && (result.members.contains(account.name) || looksLikeRole(account));
    std::ranges::sort(result.accounts, std::less(), &AccountDetails::name);
    return result;
}

LoadedAccount loadDraft(const AccountDetails &details, MySQLClient &client, const UserAdminCapabilities &caps)
{
    const QStringList lines = firstValues(client.strings("SHOW GRANTS FOR " + details.name.sql()));
    const AccountGrants grants =
        AccountGrants::parse(lines, caps.isMariaDB ? std::optional(details.name) : std::nullopt);
    const auto defaults = caps.roles ? defaultRoles(client, details.name, caps) : std::set<AccountName>();
    return {AccountDraft::of(details, grants, defaults), masked(lines), masked(grants.unsupported)};
}

std::optional<QString> showCreate(MySQLClient &client, const AccountName &account)
{
    if (account.isHostless)
        return std::nullopt;
    const QStringList lines = masked(firstValues(rowsOrNone(client, "SHOW CREATE USER " + account.sql())));
    return lines.isEmpty() ? std::nullopt : std::optional(lines.first());
}

QStringList definedObjects(MySQLClient &client, const AccountName &account)
{
    if (account.isHostless)
        return {};
    const QString definer = SQL::literal(account.user + '@' + account.host);
    const QString sql =
        "SELECT ROUTINE_TYPE, ROUTINE_SCHEMA, ROUTINE_NAME FROM information_schema.ROUTINES WHERE DEFINER = " + definer
        + " UNION ALL SELECT 'VIEW', TABLE_SCHEMA, TABLE_NAME FROM information_schema.VIEWS WHERE DEFINER = " + definer
        + " UNION ALL SELECT 'TRIGGER', TRIGGER_SCHEMA, TRIGGER_NAME FROM information_schema.TRIGGERS WHERE DEFINER = "
        + definer
        + " UNION ALL SELECT 'EVENT', EVENT_SCHEMA, EVENT_NAME FROM information_schema.EVENTS WHERE DEFINER = "
        + definer + " ORDER BY 2, 3";
    QStringList objects;
    for (const TextRow &row : rowsOrNone(client, sql)) {
        const QString kind = field(row, 0).toLower();
        objects << kind.left(1).toUpper() + kind.mid(1) + ' ' + field(row, 1) + '.' + field(row, 2);
    }
    return objects;
}

std::vector<qint64> sessions(MySQLClient &client, const QString &user)
{
    // The column ignores case, while "App" and "app" are different users.
    const QString sql = "SELECT ID, USER FROM information_schema.PROCESSLIST WHERE USER = " + SQL::literal(user)
                        + " AND ID <> CONNECTION_ID()";
    std::vector<qint64> ids;
    for (const TextRow &row : rowsOrNone(client, sql)) {
        if (field(row, 1) == user)
            ids.push_back(field(row, 0).toLongLong());
    }
    return ids;
}

} // namespace UserAdmin

} // namespace tovra
