#pragma once

#include <QStringList>
#include <QUuid>

#include <optional>

/// Secrets, kept by the desktop's Secret Service under the attributes "service" and "account", with a cache
/// for the life of the process. Safe on any thread, but any call may wait for the user to unlock the
/// keyring, so none belongs on the main thread.
namespace tovra::Keychain {

inline constexpr auto mysqlService = "app.tovra.mysql";

/// Nothing when there is no such secret or it cannot be read.
std::optional<QString> password(const QString &service, const QString &account);
/// Nothing when there is no such secret. Throws TovraError::keychain when the store can't be asked, as when no
/// service answers.
std::optional<QString> readPassword(const QString &service, const QString &account);

/// Replaces the secret in place; an empty one removes it. When the store refuses, throws TovraError::keychain:
/// the stored secret is then unchanged, and this process reads the new one.
void setPassword(const QString &secret, const QString &service, const QString &account);

/// Makes this process read `secret` from now on, ahead of a `setPassword` on another thread. Never blocks.
void stagePassword(const QString &secret, const QString &service, const QString &account);

void remove(const QString &service, const QString &account);
QStringList accounts(const QString &service);

/// From now on, notes how each item that this process sets or removes stood before its first change.
void keepItems();
/// Puts each noted item back as it stood, removing those that didn't exist, and stops noting. Blocks; call it
/// once nothing else uses the keychain.
void putItemsBack();

/// The database password of a connection profile.
std::optional<QString> password(const QUuid &profileID);
std::optional<QString> readPassword(const QUuid &profileID);
/// The sentence that goes before the error of a login that had to do without its password.
QString unreadablePassword(const QString &reason);
void setPassword(const QString &secret, const QUuid &profileID);
void deletePassword(const QUuid &profileID);

} // namespace tovra::Keychain
