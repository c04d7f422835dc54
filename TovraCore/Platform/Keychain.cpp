#include "TovraCore/Platform/Keychain.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"

#include <QHash>

#include <functional>
#include <map>
#include <mutex>

// GLib uses this word as a field name.
#undef signals
// For finding items by path, which the Secret Service's own interface offers; libsecret calls it subject to change.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace tovra::Keychain {

namespace {

// Matching on the attributes alone also finds items that other tools stored.
const SecretSchema schema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

class Cache
{
public:
    static Cache &shared()
    {
        static auto *cache = new Cache;
        return *cache;
    }

    std::optional<QString> find(const QString &service, const QString &account)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_secrets.constFind({service, account});
        return found == m_secrets.cend() ? std::nullopt : std::optional(*found);
    }

    void store(const QString &service, const QString &account, const std::optional<QString> &secret)
    {
        const std::lock_guard lock(m_mutex);
        if (secret)
            m_secrets.insert({service, account}, *secret);
        else
            m_secrets.remove({service, account});
    }

    /// What was staged while the keyring was being asked is newer than its answer.
    QString storeIfAbsent(const QString &service, const QString &account, const QString &secret)
    {
        const std::lock_guard lock(m_mutex);
        return m_secrets[{service, account}] = m_secrets.value({service, account}, secret);
    }

private:
    std::mutex m_mutex;
    QHash<std::pair<QString, QString>, QString> m_secrets;
};

// libsecret's first use, which opens its one session with the service, is not safe from two threads at once. It is
// taken again by a thread that holds it for `exclusively`.
std::recursive_timed_mutex serviceMutex;

/// The items that a search found, released on destruction.
class Items
{
public:
    explicit Items(GList *list)
    {
        for (const GList *node = list; node; node = node->next)
            m_items.push_back(SECRET_RETRIEVABLE(node->data));
        g_list_free(list);
    }
    ~Items() { std::ranges::for_each(m_items, g_object_unref); }
    Q_DISABLE_COPY_MOVE(Items)

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<SecretRetrievable *> m_items;
};

// Storing anew would leave a twin beside an item that another tool wrote, so one that exists is changed in place.
bool store(const QByteArray &secret, const QByteArray &service, const QByteArray &account, GError **error)
{
    const Items items(secret_password_search_sync(&schema, SECRET_SEARCH_UNLOCK, nullptr, nullptr, "service",
                                                  service.data(), "account", account.data(), nullptr));
    g_autoptr(SecretValue) value = secret_value_new(secret, secret.size(), "text/plain");
    for (SecretRetrievable *item : items) {
        if (SECRET_IS_ITEM(item))
            return secret_item_set_secret_sync(SECRET_ITEM(item), value, nullptr, error);
    }
    return secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "Tovra (" + service + ")", value,
                                             nullptr, error, "service", service.data(), "account", account.data(),
                                             nullptr);
}

std::optional<QString> lookUp(const QString &service, const QString &account);

/// How each item stood before this process first changed it, while `keepItems` is in force.
struct Kept
{
    bool active = false;
    std::map<std::pair<QString, QString>, std::optional<QString>> items;
};

/// Guarded by keptMutex, apart from the keyring's, so that what was noted can be named while the keyring is busy.
std::mutex keptMutex;
Kept &kept()
{
    static Kept *items = new Kept;
    return *items;
}

/// Call it under serviceMutex, before the item changes.
void noteBeforeChange(const QString &service, const QString &account)
{
    {
        const std::lock_guard lock(keptMutex);
        if (!kept().active || kept().items.contains({service, account}))
            return;
    }
    try {
        const std::optional<QString> before = lookUp(service, account);
        const std::lock_guard lock(keptMutex);
        if (kept().active)
            kept().items.emplace(std::pair(service, account), before);
    } catch (const Error &) {
        // An item that can't be read can't be put back as it was.
    }
}

bool isLocked(const QString &service, const QString &account)
{
    const Items items(secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, nullptr, "service",
                                                  qUtf8Printable(service), "account", qUtf8Printable(account),
                                                  nullptr));
    return std::ranges::any_of(items, [](SecretRetrievable *item) {
        return SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item));
    });
}

std::optional<QString> lookUp(const QString &service, const QString &account)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretValue) value = secret_password_lookup_binary_sync(
        &schema, nullptr, &error, "service", qUtf8Printable(service), "account", qUtf8Printable(account), nullptr);
    if (error)
        throw TovraError::keychain(error->code, error->message);
    if (!value) {
        // A locked item is not found either, though it is there.
        if (isLocked(service, account))
            throw UnreadableSecret("the keyring is locked");
        return std::nullopt;
    }

    gsize size = 0;
    const char *data = secret_value_get(value, &size);
    const QByteArrayView bytes(data, qsizetype(size));
    if (!bytes.isValidUtf8())
        throw UnreadableSecret("the stored secret is not text");
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<QString> password(const QString &service, const QString &account)
{
    try {
        return readPassword(service, account);
    } catch (const Error &) {
        return std::nullopt;
    }
}

std::optional<QString> readPassword(const QString &service, const QString &account)
{
    std::optional<QString> secret = Cache::shared().find(service, account);
    if (!secret) {
        const std::lock_guard lock(serviceMutex);
        if (const auto stored = lookUp(service, account))
            secret = Cache::shared().storeIfAbsent(service, account, *stored);
    }
    return secret == QString() ? std::nullopt : secret;
}

void stagePassword(const QString &secret, const QString &service, const QString &account)
{
    Cache::shared().store(service, account, secret);
}

void setPassword(const QString &secret, const QString &service, const QString &account)
{
    if (secret.isEmpty())
        return remove(service, account);
    stagePassword(secret, service, account);
    writePassword(secret, service, account);
}

namespace {

void clear(const QString &service, const QString &account)
{
    secret_password_clear_sync(&schema, nullptr, nullptr, "service", qUtf8Printable(service), "account",
                               qUtf8Printable(account), nullptr);
}

} // namespace

void writePassword(const QString &secret, const QString &service, const QString &account)
{
    const std::lock_guard lock(serviceMutex);
    noteBeforeChange(service, account);
    if (secret.isEmpty())
        return clear(service, account);
    g_autoptr(GError) error = nullptr;
    if (!store(secret.toUtf8(), service.toUtf8(), account.toUtf8(), &error))
        throw error ? TovraError::keychain(error->code, error->message) : TovraError::keychain(-1);
}

void remove(const QString &service, const QString &account)
{
    const std::lock_guard lock(serviceMutex);
    noteBeforeChange(service, account);
    Cache::shared().store(service, account, std::nullopt);
    clear(service, account);
}

namespace {

/// Whether the error says that the item was removed meanwhile.
bool isGone(const GError *error)
{
    g_autofree gchar *name = g_dbus_error_get_remote_error(error);
    return name
           && (g_str_equal(name, "org.freedesktop.Secret.Error.NoSuchObject")
               || g_str_equal(name, "org.freedesktop.DBus.Error.UnknownObject")
               || g_str_equal(name, "org.freedesktop.DBus.Error.UnknownMethod"));
}

} // namespace

// A search that hands back items asks for all of them at once, and a bus refuses more calls awaiting an answer than
// its limit (128 by default), which fails the whole search. So the items are found by path and read one by one.
QStringList accounts(const QString &service)
{
    const std::lock_guard lock(serviceMutex);
    g_autoptr(GError) error = nullptr;
    const auto failed = [&] {
        return error ? TovraError::keychain(error->code, error->message) : TovraError::keychain(-1);
    };
    g_autoptr(SecretService) secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!secrets)
        throw failed();
    g_autoptr(GHashTable) wanted = secret_attributes_build(&schema, "service", qUtf8Printable(service), nullptr);
    g_auto(GStrv) unlocked = nullptr;
    g_auto(GStrv) locked = nullptr;
    if (!secret_service_search_for_dbus_paths_sync(secrets, &schema, wanted, nullptr, &unlocked, &locked, &error))
        throw failed();

    QStringList names;
    for (const GStrv paths : {unlocked, locked}) {
        for (const gchar *const *path = paths; path && *path; ++path) {
            g_autoptr(SecretItem) item =
                secret_item_new_for_dbus_path_sync(secrets, *path, SECRET_ITEM_NONE, nullptr, &error);
            if (!item && isGone(error)) {
                g_clear_error(&error);
                continue;
            }
            if (!item)
                throw failed();
            g_autoptr(GHashTable) attributes = secret_item_get_attributes(item);
            if (const auto *account = static_cast<const char *>(g_hash_table_lookup(attributes, "account")))
                names << account;
        }
    }
    return names;
}

void exclusively(const std::function<void()> &work)
{
    const std::lock_guard lock(serviceMutex);
    work();
}

void keepItems()
{
    const std::lock_guard lock(keptMutex);
    kept().active = true;
}

void putItemsBack(std::chrono::milliseconds patience)
{
    std::map<std::pair<QString, QString>, std::optional<QString>> items;
    {
        const std::lock_guard lock(keptMutex);
        kept().active = false;
        items = std::exchange(kept().items, {});
    }
    // A change that waits for the keyring to be unlocked holds its lock, for as long as nobody answers.
    const std::unique_lock lock(serviceMutex, patience);
    if (!lock.owns_lock()) {
        QStringList names;
        for (const auto &[key, secret] : items)
            names << key.first + ' ' + key.second;
        throw Error("The keyring didn't answer, so these stay as this run left them: "
                    + (names.isEmpty() ? QString("none") : names.join(", ")) + '.');
    }
    for (const auto &[key, secret] : items) {
        if (secret)
            setPassword(*secret, key.first, key.second);
        else
            remove(key.first, key.second);
    }
}

std::optional<QString> password(const QUuid &profileID)
{
    return password(mysqlService, uuidText(profileID));
}

std::optional<QString> readPassword(const QUuid &profileID)
{
    return readPassword(mysqlService, uuidText(profileID));
}

bool isStored(const QString &service, const QString &account)
{
    try {
        return !readPassword(service, account).value_or(QString()).isEmpty();
    } catch (const UnreadableSecret &) {
        return true;
    }
}

QString unreadablePassword(const QString &reason, const QString &what)
{
    return "The " + what + " could not be read from the keyring (" + reason + ").";
}

LoginSecret loginSecret(const QString &service, const QString &account, const QString &what)
{
    try {
        return {readPassword(service, account).value_or(QString())};
    } catch (const UnreadableSecret &error) {
        throw TovraError::preflight(unreadablePassword(error.message(), what));
    } catch (const Error &error) {
        return {.problem = error.message()};
    }
}

LoginSecret loginSecret(const QUuid &profileID)
{
    return loginSecret(mysqlService, uuidText(profileID));
}

void setPassword(const QString &secret, const QUuid &profileID)
{
    setPassword(secret, mysqlService, uuidText(profileID));
}

void deletePassword(const QUuid &profileID)
{
    remove(mysqlService, uuidText(profileID));
}

} // namespace tovra::Keychain
