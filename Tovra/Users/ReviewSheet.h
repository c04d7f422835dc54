#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Users/FormCard.h"

namespace tovra {

class ConnectionSession;
class Label;
class UsersState;

/// Shows the statements of the users page's review with their warnings, runs them when confirmed, and then shows how
/// each went. It stays while they run, closes by itself when all succeeded, and shows the failure otherwise.
class ReviewSheet : public Sheet
{
    Q_OBJECT

public:
    ReviewSheet(QWidget *owner, ConnectionSession &session);

    /// The warning lines for these statements.
    static QStringList warnings(const QStringList &statements, const std::optional<struct AccountName> &currentUser,
                                bool production);

private:
    void refresh();

    ConnectionSession &m_session;
    UsersState &m_users;
    Label *m_title;
    QWidget *m_statements;
    PageFoot m_more;
    qsizetype m_limit = listPageSize;
    Label *m_summary;
    Button *m_dismiss;
    Button *m_run;
    class Spinner *m_spinner;
    QStringList m_shown;
};

} // namespace tovra
