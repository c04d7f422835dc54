#pragma once

#include "Tovra/Kit/Fields.h"

namespace tovra {

/// Edits a secret that may already be in the keyring, without ever showing that one.
class StoredSecretField : public SecretField
{
    Q_OBJECT

public:
    StoredSecretField();

    /// Nothing while the stored secret is to stay; empty when it is to be removed.
    const std::optional<QString> &secret() const { return m_secret; }
    void setSecret(const std::optional<QString> &secret);
    void setHasStoredSecret(bool stored);

signals:
    void edited();

private:
    void showState();

    std::optional<QString> m_secret;
    bool m_isStored = false;
    QAction *m_forget;
};

} // namespace tovra
