#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/EnvironmentPill.h"
#include "Tovra/Kit/Surface.h"

namespace tovra {

/// Picks one end of a comparison or a transfer: a connection, and a database with the control it is given.
class EndpointCard : public Surface
{
    Q_OBJECT

public:
    EndpointCard(const UIText &title, const UIText &hint, QWidget *database);

    void setConnections(std::vector<ConnectionProfile> connections);
    std::optional<QUuid> connectionID() const { return m_connectionID; }
    void setConnectionID(std::optional<QUuid> id);

signals:
    /// The user chose another connection than the current one.
    void connectionPicked(const QUuid &id);

private:
    std::vector<ConnectionProfile> m_connections;
    std::optional<QUuid> m_connectionID;
    Picker *m_picker;
    EnvironmentPill *m_pill;
};

} // namespace tovra
