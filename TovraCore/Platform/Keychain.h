#pragma once

#include "TovraCore/Base/Error.h"

#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

/// Secrets, kept by the desktop's Secret Service under the attributes "service" and "account", with a cache
/// for the life of the process. Safe on any thread, but any call may wait for the user to unlock the
/// keyring, so none belongs on the main thread.
namespace tovra::Keychain {

inline constexpr auto mysqlService = "app.tovra.mysql";

/// A secret that is stored but can't be had, as when its keyring is locked. The message says why, in lower case.
class UnreadableSecret : public Error
{
public:
    using Error::Error;
};

/// Nothing when there is no such secret or it cannot be read.
std::optional<QString> password(const QString &service, const QString &account);
/// Nothing when there is no such secret. Throws UnreadableSecret when there is one that can't be read, and
/// TovraError::keychain when the store can't be asked, as when no service answers.
std::optional<QString> readPassword(const QString &service, const QString &account);

/// Whether a secret is stored, counting one that can't be read now, as in a locked keyring. Throws
/// TovraError::keychain when the store can't be asked.
bool isStored(const QString &service, const QString &account);

/// Replaces the secret in place; an empty one removes it. When the store refuses, throws TovraError::keychain:
/// the stored secret is then unchanged, and this process reads the new one.
void setPassword(const QString &secret, const QString &service, const QString &account);

/// Makes this process read `secret` from now on, ahead of a `writePassword` on another thread. Never blocks.
void stagePassword(const QString &secret, const QString &service, const QString &account);
/// Stores the secret as `setPassword` does, but leaves what this process reads as it was staged, so that a write
/// that waited its turn never brings back a secret staged before a newer one. Throws as `setPassword` does.
void writePassword(const QString &secret, const QString &service, const QString &account);

void remove(const QString &service, const QString &account);
/// The accounts of every secret stored under the service, those of locked ones included. Throws
/// TovraError::keychain when the store can't be asked.
QStringList accounts(const QString &service);

/// Runs `work`, whose own calls here go ahead, while those of other threads that must ask the keyring wait for it
/// to end. Blocks.
void exclusively(const std::function<void()> &work);

/// From now on, notes how each item that this process sets or removes stood before its first change.
void keepItems();
/// Puts each noted item back as it stood, removing those that didn't exist, and stops noting. Blocks; call it
/// once nothing else uses the keychain. When another call still waits for the keyring after `patience`, as one
/// waiting to be unlocked does, puts nothing back and throws an Error that names each item left (service and account,
/// never the secret).
void putItemsBack(std::chrono::milliseconds patience);

/// The database password of a connection profile.
std::optional<QString> password(const QUuid &profileID);
std::optional<QString> readPassword(const QUuid &profileID);
/// The sentence that goes before the error of a login that had to do without its password.
QString unreadablePassword(const QString &reason, const QString &what = "password");

struct LoginSecret
{
    QString password;               ///< empty when none is stored
    std::optional<QString> problem; ///< why the keyring could not be asked; the login then goes without
};
/// The password a profile logs in with. When one is stored and can't be read, throws TovraError::preflight with
/// `unreadablePassword`, so that the server never sees a login without it. When the keyring can't be asked at all
/// the account may need no password, so the server has the last word.
LoginSecret loginSecret(const QString &service, const QString &account, const QString &what = "password");
LoginSecret loginSecret(const QUuid &profileID);
void setPassword(const QString &secret, const QUuid &profileID);
void deletePassword(const QUuid &profileID);

} // namespace tovra::Keychain
