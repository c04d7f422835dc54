#include "TovraCore/Users/UserAdminSQL.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace tovra::UserAdminSQL {

namespace {

void require(bool condition, const QString &refusal)
{
    if (!condition)
        throw UserAdminPlanError(refusal);
}

/// `namesAccount`: the draft gives the account its name, which an account that exists already has. The server's
/// anonymous accounts, whose user is empty, can be edited but not made.
void validate(const AccountDraft &draft, bool namesAccount)
{
    const AccountName &name = draft.details.name;
    if (namesAccount) {
        require(!name.user.trimmed().isEmpty(), "Enter a user name.");
        require(characterCount(name.user) <= 32, "User names can be at most 32 characters.");
        require(name.isHostless || (!name.host.isEmpty() && characterCount(name.host) <= 255),
                "Enter a host (% means any host).");
    }
    require(draft.expiry.kind != PasswordExpiry::Kind::days
                || (draft.expiry.interval >= 1 && draft.expiry.interval <= 65535),
            "Password lifetime must be 1–65535 days.");
}

QString pluginName(const QString &plugin)
{
    static const QRegularExpression plain(R"(\A\w+\z)");
    return plain.match(plugin).hasMatch() ? plugin : SQL::ident(plugin);
}

QString identified(const AccountDraft &draft, bool setsPlugin, const UserAdminCapabilities &caps)
{
    const AccountDetails &details = draft.details;
    const QString password = SQL::literal(draft.noPassword ? QString("") : draft.password);
    if (!caps.isMariaDB && setsPlugin && !details.plugin.isEmpty())
        return "IDENTIFIED WITH " + pluginName(details.plugin) + " BY " + password;

    // On MariaDB, IDENTIFIED BY puts native passwords in place of every way the account had to log in.
    QStringList methods =
        QStringList{details.plugin.isEmpty() ? caps.defaultPlugin : details.plugin} + details.alternativePlugins;
    methods.removeDuplicates();
    if (!caps.isMariaDB || methods == QStringList{caps.defaultPlugin})
        return "IDENTIFIED BY " + password;
    for (QString &method : methods)
        method = pluginName(method) + (takesPassword(method, caps) ? " USING PASSWORD(" + password + ')' : QString());
    return "IDENTIFIED VIA " + methods.join(" OR ");
}

bool needsPassword(const AccountDetails &details, const UserAdminCapabilities &caps)
{
    return std::ranges::any_of(details.alternativePlugins + QStringList{details.plugin},
                               [&](const QString &plugin) { return takesPassword(plugin, caps); });
}

QStringList limitClauses(const AccountDetails &from, const AccountDetails &to)
{
    constexpr std::pair<const char *, qint64 AccountDetails::*> limits[] = {
        {"MAX_QUERIES_PER_HOUR ", &AccountDetails::maxQueries},
        {"MAX_UPDATES_PER_HOUR ", &AccountDetails::maxUpdates},
        {"MAX_CONNECTIONS_PER_HOUR ", &AccountDetails::maxConnections},
        {"MAX_USER_CONNECTIONS ", &AccountDetails::maxUserConnections},
    };
    QStringList clauses;
    for (const auto &[name, limit] : limits) {
        if (const qint64 value = std::max<qint64>(to.*limit, 0); to.*limit != from.*limit && value != from.*limit)
            clauses << name + QString::number(value);
    }
    return clauses;
}

QStringList attributeClauses(const AccountDraft &from, const AccountDraft &to, const UserAdminCapabilities &caps)
{
    const AccountDetails &before = from.details, &after = to.details;
    QStringList clauses;
    if (after.ssl != before.ssl && after.ssl != SSLRequirement::specified)
        clauses << (after.ssl == SSLRequirement::none  ? "REQUIRE NONE"
                    : after.ssl == SSLRequirement::ssl ? "REQUIRE SSL"
                                                       : "REQUIRE X509");
    if (const QStringList limits = limitClauses(before, after); !limits.isEmpty())
        clauses << "WITH " + limits.join(' ');
    if (caps.passwordExpiry && !after.isRole && (to.expireNow || to.expiry != from.expiry))
        clauses << (to.expireNow ? "PASSWORD EXPIRE" : to.expiry.sql());
    if (caps.accountLock && after.locked != before.locked)
        clauses << (after.locked ? "ACCOUNT LOCK" : "ACCOUNT UNLOCK");
    if (caps.comment && after.comment != before.comment)
        clauses << "COMMENT " + SQL::literal(after.comment);
    return clauses;
}

QString creation(const AccountDraft &draft, const UserAdminCapabilities &caps)
{
    const QString account = draft.details.name.sql();
    if (draft.details.isRole)
        return "CREATE ROLE " + account;
    require(!draft.password.isEmpty() || draft.noPassword || !needsPassword(draft.details, caps),
            "Set a password, or choose “No password”.");
    return (QStringList{"CREATE USER", account, identified(draft, true, caps)} + attributeClauses({}, draft, caps))
        .join(' ');
}

std::optional<QString> passwordChange(const AccountDraft &from, const AccountDraft &to,
                                      const UserAdminCapabilities &caps)
{
    const bool pluginChanged = !to.details.plugin.isEmpty() && to.details.plugin != from.details.plugin;
    if (to.details.isRole || (!pluginChanged && to.password.isEmpty() && !(to.noPassword && from.details.hasPassword)))
        return std::nullopt;
    if (needsPassword(to.details, caps))
        require(!to.password.isEmpty() || to.noPassword, "Changing the authentication plugin needs a new password.");
    else
        require(pluginChanged,
                to.details.plugin + " doesn't use a password. Choose another authentication plugin to set one.");
    return "ALTER USER " + to.details.name.sql() + ' ' + identified(to, pluginChanged, caps);
}

QStringList alteration(const AccountDraft &from, const AccountDraft &to, const UserAdminCapabilities &caps)
{
    const QString account = to.details.name.sql();
    QStringList statements;
    if (to.details.name != from.details.name)
        statements << "RENAME USER " + from.details.name.sql() + " TO " + account;
    if (const auto password = passwordChange(from, to, caps))
        statements << *password;
    if (const QStringList clauses = attributeClauses(from, to, caps); !clauses.isEmpty())
        statements << "ALTER USER " + account + ' ' + clauses.join(' ');
    // These statements would reach the user of the same name.
    require(statements.isEmpty() || !from.details.name.isHostless,
            "Only the privileges of a MariaDB role can be changed.");
    return statements;
}

} // namespace

QStringList plan(const std::optional<AccountDraft> &original, const AccountDraft &draft,
                 const UserAdminCapabilities &caps)
{
    const bool creates = !original || draft.isNew;
    validate(draft, creates || draft.details.name != original->details.name);
    // MariaDB's SET DEFAULT ROLE names one role.
    require(!caps.isMariaDB
                || std::ranges::count_if(draft.defaultRoles,
                                         [&](const AccountName &role) {
                                             return std::ranges::find(draft.roles, role, &RoleGrant::role)
                                                    != draft.roles.end();
                                         })
                       <= 1,
            "MariaDB activates one default role at login: choose one.");
    const AccountDraft from = creates ? AccountDraft() : *original;
    const QString account = draft.details.name.sql();

    QStringList statements = creates ? QStringList{creation(draft, caps)} : alteration(from, draft, caps);
    // One statement has room for only one PASSWORD EXPIRE.
    if (caps.passwordExpiry && !draft.details.isRole && draft.expireNow && draft.expiry != from.expiry)
        statements << "ALTER USER " + account + ' ' + draft.expiry.sql();
    statements += grantStatements(from.grants, draft.grants, account);
    if (caps.roles)
        statements += roleStatements(from, draft, account, caps);
    return statements;
}

QString drop(const AccountDetails &account)
{
    return (account.isRole ? "DROP ROLE " : "DROP USER ") + account.name.sql();
}

bool takesPassword(const QString &plugin, const UserAdminCapabilities &caps)
{
    static const QStringList external{"unix_socket", "named_pipe", "gssapi", "pam"};
    return !caps.isMariaDB || !external.contains(plugin);
}

QString generatePassword(qsizetype length)
{
    static const QStringList classes{"ABCDEFGHJKLMNPQRSTUVWXYZ", "abcdefghijkmnopqrstuvwxyz", "23456789",
                                     "!#%+-=?@^_~"};
    QRandomGenerator &random = *QRandomGenerator::system();
    QString password;
    while (password.size() < std::max<qsizetype>(length, 8)) {
        const QString candidates = classes.value(password.size(), classes.join(""));
        password += candidates[random.bounded(candidates.size())];
    }
    std::ranges::shuffle(password, random);
    return password;
}

int strength(const QString &password)
{
    const qsizetype length = characterCount(password);
    if (length < 8)
        return length > 0;
    static const std::array classes{QRegularExpression(R"(\p{Lu})"), QRegularExpression(R"(\p{Ll})"),
                                    QRegularExpression(R"(\p{N})"), QRegularExpression(R"([^\p{L}\p{M}\p{N}])")};
    const int present = int(std::ranges::count_if(classes, [&](const auto &kind) { return password.contains(kind); }));
    return length < 16 ? std::clamp(present, 1, length < 12 ? 2 : 3) : std::max(present, 2);
}

} // namespace tovra::UserAdminSQL
