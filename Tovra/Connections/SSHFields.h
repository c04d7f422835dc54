#pragma once

#include "Tovra/Connections/StoredSecretField.h"
#include "Tovra/Kit/Choices.h"

namespace tovra {

/// The tunnel section of the connection editor. It shows only the fields that the chosen way in needs.
class SSHFields : public QWidget
{
    Q_OBJECT

public:
    /// Lines the labels up with those of the forms around it.
    static constexpr int labelWidth = 104;

    SSHFields();

    SSHConfig config() const;
    void setConfig(const SSHConfig &config);
    /// The password, or the key's passphrase.
    StoredSecretField &secretField() const { return *m_secret; }

signals:
    void edited();

private:
    void chooseKey();
    void showRelevantFields();

    Switch *m_enabled;
    TextField *m_host;
    NumberField *m_port;
    TextField *m_user;
    EnumPicker<SSHConfig::Auth> *m_auth;
    TextField *m_keyPath;
    StoredSecretField *m_secret;
    QWidget *m_keyRow;
    QWidget *m_details;
};

} // namespace tovra
