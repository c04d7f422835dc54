#pragma once

#include <QString>

namespace tovra::SQL {

/// The statement with its passwords and password hashes masked.
QString redactingSecrets(const QString &sql);

/// Whether a password of the statement is the mask that `redactingSecrets` puts in its place: such a text was shown,
/// not meant to run, and running it would set that mask as the password.
bool holdsMaskedSecret(const QString &sql);

/// An error about `sql` without that statement's secrets, which a server quotes back in a syntax error.
QString redactingSecretsInError(const QString &error, const QString &sql);

} // namespace tovra::SQL
