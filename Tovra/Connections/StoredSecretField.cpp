#include "Tovra/Connections/StoredSecretField.h"

#include "Tovra/Kit/Symbols.h"

#include <QAction>

namespace tovra {

StoredSecretField::StoredSecretField()
    : m_forget(addAction(Symbols::icon("trash", Palette::tertiary), TrailingPosition))
{
    m_forget->setText("Remove the stored secret");
    connect(m_forget, &QAction::triggered, this, [this] {
        setSecret(QString());
        emit edited();
    });
    // Typing and deleting again leaves the stored secret alone; only the button removes it.
    onEdit([this](const QString &text) {
        setSecret(text.isEmpty() ? std::nullopt : std::optional(text));
        emit edited();
    });
    showState();
}

void StoredSecretField::setSecret(const std::optional<QString> &secret)
{
    m_secret = secret;
    showText(secret.value_or(QString()));
    showState();
}

void StoredSecretField::setHasStoredSecret(bool stored)
{
    m_isStored = stored;
    showState();
}

void StoredSecretField::showState()
{
    const bool keepsStored = m_isStored && !m_secret;
    setPlaceholderText(keepsStored ? nativeText("Stored in the Keychain") : "None");
    m_forget->setVisible(keepsStored);
}

} // namespace tovra
