#pragma once

#include <QScrollArea>

namespace tovra {

class ConnectionSession;

/// The session's way along foreign keys, each step a button. It scrolls sideways when it is too long.
class FKBreadcrumb : public QScrollArea
{
    Q_OBJECT

public:
    explicit FKBreadcrumb(ConnectionSession &session);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void showTrail();
    void revealCurrent();

    ConnectionSession &m_session;
    QWidget *m_current = nullptr;
};

} // namespace tovra
