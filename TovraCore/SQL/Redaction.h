#pragma once

#include <QString>

namespace tovra::SQL {

/// The statement with its passwords and password hashes masked.
QString redactingSecrets(const QString &sql);

/// An error about `sql` without that statement's secrets, which a server quotes back in a syntax error.
QString redactingSecretsInError(const QString &error, const QString &sql);

} // namespace tovra::SQL
