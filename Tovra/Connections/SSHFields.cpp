#include "Tovra/Connections/SSHFields.h"

#include "Tovra/Kit/Kit.h"

#include <QDir>

namespace tovra {

SSHFields::SSHFields()
    : m_enabled(named(new Switch("Connect over SSH"), "sshEnabled")),
      m_host(named(new TextField("bastion.example.com"), "sshHost", "SSH host")),
      m_port(named(new NumberField(1, 65535), "sshPort", "SSH port")), m_user(named(new TextField, "sshUser")),
      m_auth(named(new EnumPicker<SSHConfig::Auth>, "sshAuth")),
      m_keyPath(named(new TextField("~/.ssh/id_ed25519"), "sshKey", "Private key")),
      m_secret(named(new StoredSecretField, "sshSecret"))
{
    m_port->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_keyRow = Row{grow(m_keyPath), (new Button("Choose…"))->onClick([this] { chooseKey(); })}.widget();
    Form details{
        {"SSH host",
         Row{grow(m_host), gap(4), new Label("SSH port", TextStyle::body, Palette::secondary), withWidth(m_port, 68)}},
        {"SSH user", m_user},
        {"Authentication", m_auth},
        {"Private key", m_keyRow},
        {"Password", m_secret},
        {"", note("The database's host and port above are as seen from the SSH host.")},
    };
    m_details = details.labelWidth(labelWidth).widget();
    Column{m_enabled, m_details}.spacing(12).attachTo(this);

    connect(this, &SSHFields::edited, this, &SSHFields::showRelevantFields);
    connect(m_enabled, &Switch::clicked, this, &SSHFields::edited);
    connect(m_auth, &QComboBox::activated, this, &SSHFields::edited);
    connect(m_port, &NumberField::valueChanged, this, &SSHFields::edited);
    connect(m_secret, &StoredSecretField::edited, this, &SSHFields::edited);
    for (TextField *field : {m_host, m_user, m_keyPath})
        connect(field, &TextField::textEdited, this, &SSHFields::edited);
    setConfig({});
}

SSHConfig SSHFields::config() const
{
    return {.enabled = m_enabled->isChecked(),
            .host = m_host->text().trimmed(),
            .port = m_port->value(),
            .user = m_user->text().trimmed(),
            .auth = m_auth->value(),
            .keyPath = m_keyPath->text().trimmed()};
}

void SSHFields::setConfig(const SSHConfig &config)
{
    const QSignalBlocker quiet(this);
    m_enabled->setChecked(config.enabled);
    m_host->showText(config.host);
    m_port->setValue(config.port);
    m_user->showText(config.user);
    m_auth->setValue(config.auth);
    m_keyPath->showText(config.keyPath);
    showRelevantFields();
}

void SSHFields::chooseKey()
{
    FileChooser::openFile(
        this,
        {.title = "Choose a private key", .path = QDir::home().filePath(".ssh"), .showsHidden = true, .kind = "sshKey"},
        [this](const QString &path) {
            m_keyPath->showText(path);
            emit edited();
        });
}

void SSHFields::showRelevantFields()
{
    const SSHConfig::Auth auth = m_auth->value();
    m_details->setVisible(m_enabled->isChecked());
    m_keyRow->setVisible(auth == SSHConfig::Auth::key);
    m_secret->setVisible(auth != SSHConfig::Auth::agent);
    Form::setLabel(m_secret, auth == SSHConfig::Auth::key ? "Passphrase" : "Password");
}

} // namespace tovra
