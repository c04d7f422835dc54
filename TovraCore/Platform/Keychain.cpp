#include "TovraCore/Platform/Keychain.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"

#include <QHash>

#include <mutex>

// GLib uses this word as a field name.
#undef signals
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

private:
    std::mutex m_mutex;
    QHash<std::pair<QString, QString>, QString> m_secrets;
};

// libsecret's first use, which opens its one session with the service, is not safe from two threads at once.
std::mutex serviceMutex;

QStringList searchAccounts(const QString &service)
{
    GList *items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, nullptr, "service",
                                               qUtf8Printable(service), nullptr);
    QStringList names;
    for (const GList *item = items; item; item = item->next) {
        g_autoptr(GHashTable) attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
        if (const auto *account = static_cast<const char *>(g_hash_table_lookup(attributes, "account")))
            names << account;
    }
    g_list_free_full(items, g_object_unref);
    return names;
}

} // namespace

std::optional<QString> password(const QString &service, const QString &account)
{
    if (auto cached = Cache::shared().find(service, account))
        return cached;

    const std::lock_guard lock(serviceMutex);
    if (auto writtenMeanwhile = Cache::shared().find(service, account))
        return writtenMeanwhile;
    g_autoptr(SecretValue) value = secret_password_lookup_binary_sync(
        &schema, nullptr, nullptr, "service", qUtf8Printable(service), "account", qUtf8Printable(account), nullptr);
    if (!value)
        return std::nullopt;

    gsize size = 0;
    const char *data = secret_value_get(value, &size);
    const QByteArrayView bytes(data, qsizetype(size));
    if (!bytes.isValidUtf8())
        return std::nullopt;
    const QString secret = QString::fromUtf8(bytes);
    Cache::shared().store(service, account, secret);
    return secret;
}

void setPassword(const QString &secret, const QString &service, const QString &account)
{
    if (secret.isEmpty())
        return remove(service, account);

    const std::lock_guard lock(serviceMutex);
    Cache::shared().store(service, account, secret);
    g_autoptr(GError) error = nullptr;
    const bool stored = secret_password_store_sync(
        &schema, SECRET_COLLECTION_DEFAULT, qUtf8Printable("Tovra (" + service + ")"), qUtf8Printable(secret), nullptr,
        &error, "service", qUtf8Printable(service), "account", qUtf8Printable(account), nullptr);
    if (!stored)
        throw error ? TovraError::keychain(error->code, error->message) : TovraError::keychain(-1);
}

void remove(const QString &service, const QString &account)
{
    const std::lock_guard lock(serviceMutex);
    Cache::shared().store(service, account, std::nullopt);
    secret_password_clear_sync(&schema, nullptr, nullptr, "service", qUtf8Printable(service), "account",
                               qUtf8Printable(account), nullptr);
}

QStringList accounts(const QString &service)
{
    const std::lock_guard lock(serviceMutex);
    return searchAccounts(service);
}

std::optional<QString> password(const QUuid &profileID)
{
    return password(mysqlService, uuidText(profileID));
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
