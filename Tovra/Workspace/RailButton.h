#pragma once

#include "Tovra/Kit/UIText.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QAbstractButton>

namespace tovra {

/// An entry of the rail. Its title shows when the rail is wide enough, and is its tooltip.
class RailButton : public QAbstractButton
{
    Q_OBJECT

public:
    RailButton(const QString &symbol, const UIText &title, std::function<void()> run);

    void setLook(const QString &symbol, const UIText &title);
    /// Shows the connection's avatar and state in place of a symbol.
    void setConnection(const ConnectionProfile &profile, ConnectionSession::State state);
    void setSelected(bool selected);
    /// A dot on the symbol, for work under way in that area.
    void setBadge(bool shown);
    bool hasBadge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintConnection(QPainter &painter, const QRect &slot, const QRect &titleArea) const;

    QString m_symbol;
    QString m_title;
    std::optional<ConnectionProfile> m_profile;
    ConnectionSession::State m_state = ConnectionSession::State::disconnected;
    bool m_selected = false;
    bool m_badge = false;
};

} // namespace tovra
