#pragma once

#include "Tovra/Users/SectionForm.h"

namespace tovra {

/// The SQL section: what applying the draft would run, with its passwords masked, and the account's CREATE statement
/// and grants as the server gives them. Each can be copied or opened in a query tab.
class SQLPane : public SectionForm
{
public:
    explicit SQLPane(ConnectionSession &session);

    void refresh() override;

private:
    UsersState &m_users;
    QString m_shown;
};

} // namespace tovra
