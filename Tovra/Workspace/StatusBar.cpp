#include "Tovra/Workspace/StatusBar.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"

namespace tovra {

namespace {

Button *switchButton(const char *name, const char *symbol, const UIText &toolTip, void (AppEvents::*event)())
{
    auto *button = named(new Button({}, Button::Role::plain, symbol), name)->small()->eliding();
    button->setToolTip(toolTip);
    return button->onClick([event] { emit(AppEvents::shared().*event)(); });
}

struct Encryption
{
    const char *symbol;
    Ink ink;
    UIText text;
    QString toolTip;
};

Encryption encryptionOf(const ConnectionSession &session)
{
    if (session.isEncrypted())
        return {"lock.fill", Palette::tertiary, "TLS", "The connection to the server is encrypted (TLS)."};
    const ConnectionProfile &profile = session.profile();
    const QString tunnel =
        profile.ssh.isUsable() ? " The SSH tunnel encrypts it only as far as " + profile.ssh.host + '.' : QString();
    if (profile.environment == ConnectionEnvironment::production)
        return {"lock.open", Palette::warning, "Not encrypted",
                "This Production connection is not encrypted." + tunnel
                    + " Choose Verify certificate under TLS in its settings."};
    return {"lock.open", Palette::tertiary, "Not encrypted", "The connection to the server is not encrypted." + tunnel};
}

} // namespace

StatusBar::StatusBar()
    : Surface(Level::panel), m_state(new SymbolView("circle.fill", Palette::tertiary, 7)),
      m_connection(switchButton("connection", "", "Switch Connection (⇧⌘K)", &AppEvents::switchConnection)),
      m_database(switchButton("database", "cylinder", "Switch Database (⇧⌘D)", &AppEvents::switchDatabase)),
      m_note(named(new Label({}, TextStyle::subheadline, Palette::warning), "rowKeyNote")->eliding()),
      m_lock(new SymbolView("lock.fill", Palette::tertiary, 11)),
      m_encryption(named(new Label({}, TextStyle::subheadline, Palette::tertiary), "encryption")),
      m_address((new Label({}, TextStyle::subheadline, Palette::tertiary))->eliding()),
      m_version(named(new Label({}, TextStyle::subheadline, Palette::secondary), "serverVersion"))
{
    setObjectName("statusBar");
    Row{m_state, m_connection, m_database,   gap(12), m_note,    stretch, gap(12),
        m_lock,  gap(4),       m_encryption, gap(12), m_address, gap(12), m_version}
        .spacing(0)
        .margins(14, 2, 12, 2)
        .attachTo(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusBar::showSession(const ConnectionSession &session)
{
    const bool connected = session.state() == ConnectionSession::State::connected;
    m_state->setSymbol("circle.fill", [state = session.state()] { return stateColor(state); });
    m_state->setToolTip(stateText(session.state()));
    m_connection->setTitle(session.profile().displayName());
    m_database->setTitle(session.schema().isEmpty() ? "No database" : session.schema());
    m_database->setVisible(connected);
    const Encryption encryption = encryptionOf(session);
    m_lock->setSymbol(encryption.symbol, encryption.ink);
    m_encryption->setText(encryption.text);
    m_encryption->setInk(encryption.ink);
    for (QWidget *part : std::initializer_list<QWidget *>{m_lock, m_encryption}) {
        part->setToolTip(plainToolTip(encryption.toolTip));
        part->setVisible(connected);
    }
    m_address->setText(addressText(session.profile()));
    m_version->setText(connected ? serverName(session.serverVersion()) : stateText(session.state()));
    m_version->setToolTip(plainToolTip(session.serverVersion()));
}

void StatusBar::setRowKeyNote(const QString &note)
{
    m_note->setText(note);
}

} // namespace tovra
