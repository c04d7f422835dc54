#include "Tovra/Kit/EndpointCard.h"

#include "Tovra/Kit/Layout.h"

namespace tovra {

EndpointCard::EndpointCard(const UIText &title, const UIText &hint, QWidget *database)
    : Surface(Level::card), m_picker(named(new Picker, "connection")), m_pill(new EnvironmentPill({}, true))
{
    Column{
        Row{new Label(title, TextStyle::headline), m_pill, stretch}, note(hint), gap(4),
        Form{{"Connection", m_picker}, {"Database", database}},      stretch,
    }
        .margins(16)
        .attachTo(this);
    m_pill->hide();

    m_picker->onPick([this](int index) {
        const QUuid id = m_connections[size_t(index)].id;
        if (id == m_connectionID)
            return;
        setConnectionID(id);
        emit connectionPicked(id);
    });
}

void EndpointCard::setConnections(std::vector<ConnectionProfile> connections)
{
    m_connections = std::move(connections);
    m_picker->clear();
    for (const ConnectionProfile &profile : m_connections)
        m_picker->addItem(profile.displayName());
    setConnectionID(m_connectionID);
}

void EndpointCard::setConnectionID(std::optional<QUuid> id)
{
    m_connectionID = id;
    const auto chosen = std::ranges::find(m_connections, id.value_or(QUuid()), &ConnectionProfile::id);
    const bool known = chosen != m_connections.end();
    m_picker->setCurrentIndex(known ? int(chosen - m_connections.begin()) : -1);
    m_pill->setVisible(known);
    if (known)
        m_pill->setProfile(*chosen);
}

} // namespace tovra
