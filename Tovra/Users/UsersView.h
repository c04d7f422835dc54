#pragma once

#include "Tovra/Kit/Surface.h"

#include <QPointer>

class QStackedWidget;

namespace tovra {

class AccountEditor;
class ConnectionSession;
class ReviewSheet;
class StateView;
class UsersState;

/// The users page of the server tab: the accounts on the left, the open one on the right, and the review sheet while
/// statements wait. Everything lives in the session's `UsersState`, so the page can be made anew at any time.
class UsersView : public Surface
{
    Q_OBJECT

public:
    explicit UsersView(ConnectionSession &session);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPane();
    void showReview();
    /// Once, after an account was created with a password.
    void showCreatedPassword();

    ConnectionSession &m_session;
    UsersState &m_users;
    QStackedWidget *m_pane;
    AccountEditor *m_editor = nullptr;
    StateView *m_loading;
    QWidget *m_placeholder;
    QPointer<ReviewSheet> m_review;
    bool m_shown = false;
};

} // namespace tovra
