#include "Tovra/Workspace/ConnectionStateView.h"

#include "Tovra/Connections/ConnectionLook.h"

namespace tovra {

ConnectionStateView::ConnectionStateView(AppModel &app)
    : m_cancel(addButton(new Button("Cancel"))), m_edit(addButton(new Button("Edit Connection…"))),
      m_connect(addButton(new Button({}, Button::Role::primary)))
{
    setObjectName("connectionState");
    m_cancel->onClick([this] { m_session->disconnectFromServer(); });
    m_edit->onClick([&app] { emit app.connectionManagerRequested(); });
    m_connect->onClick([this] { m_session->connectToServer(); });
}

/// The name and the address, or the address alone when the name is made of it.
QString place(const ConnectionProfile &profile)
{
    return profile.name.trimmed().isEmpty() ? addressText(profile) : profile.name + " · " + addressText(profile);
}

void ConnectionStateView::showSession(ConnectionSession &session)
{
    using enum ConnectionSession::State;
    m_session = &session;
    const ConnectionSession::State state = session.state();
    if (state == connecting)
        showLoading("Connecting to " + session.profile().displayName());
    else if (state == failed)
        showError("Can't connect", session.failure(), "bolt.horizontal");
    else
        showEmpty("power", "Disconnected", place(session.profile()));

    m_connect->setTitle(state == failed ? "Try Again" : "Connect");
    m_cancel->setVisible(state == connecting);
    m_edit->setVisible(state != connecting);
    m_connect->setVisible(state != connecting);
    if (state != connecting)
        m_connect->setFocus();
}

} // namespace tovra
