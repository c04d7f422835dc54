#pragma once

#include "Tovra/Model/Task.h"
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
    /// What the pane shows is made of these, which are compared before anything is masked or joined.
    struct Shown
    {
        QStringList pending;
        std::optional<QString> createSQL;
        QStringList grantLines;
        bool isNew = false;

        bool operator==(const Shown &) const = default;
    };

    void build();

    UsersState &m_users;
    std::optional<Shown> m_shown;
    /// The pending statements as shown, masked and ended; nothing while a long plan is masked apart.
    std::optional<Outcome<QString>> m_pending;
    Task m_masking;
};

} // namespace tovra
