#pragma once

#include "Tovra/Kit/Surface.h"
#include "TovraCore/Users/AccountDraft.h"

namespace tovra {

class ConnectionSession;
class UsersState;
class RowList;
class SearchField;
class Label;
class Spinner;

/// The left pane of the users page: search, the users and roles, and a footer to add and reload. A click opens an
/// account. It shows what `UsersState` holds, and nothing of its own.
class AccountList : public Surface
{
    Q_OBJECT

public:
    explicit AccountList(ConnectionSession &session);

private:
    struct Entry
    {
        QString heading; ///< with no account: a group's header, or its note when `note` is set
        bool note = false;
        std::optional<size_t> account; ///< where it stands in the snapshot's accounts
    };

    void refresh();
    /// Marks the open account's row.
    void mark();
    void addGroup(const QString &title, const std::vector<size_t> &accounts);
    /// The entry's account, while the snapshot that the entries were made from is shown.
    const AccountDetails *account(const Entry &entry) const;

    ConnectionSession &m_session;
    UsersState &m_users;
    SearchField *m_search;
    RowList *m_list;
    QWidget *m_failure;
    Label *m_error;
    Spinner *m_spinner;
    Label *m_count;
    std::vector<Entry> m_entries;
};

} // namespace tovra
