#include "Tovra/Users/SectionForm.h"

#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/AccountForm.h"
#include "Tovra/Users/LimitsForm.h"
#include "Tovra/Users/PrivilegesForm.h"
#include "Tovra/Users/RolesForm.h"
#include "Tovra/Users/SQLPane.h"

namespace tovra {

SectionForm *makeSectionForm(ConnectionSession &session)
{
    switch (session.users().section()) {
    case UserSection::account:
        return new AccountForm(session);
    case UserSection::privileges:
        return new PrivilegesForm(session);
    case UserSection::roles:
        return session.users().caps().roles ? static_cast<SectionForm *>(new RolesForm(session))
                                            : new AccountForm(session);
    case UserSection::limits:
        return new LimitsForm(session);
    case UserSection::sql:
        return new SQLPane(session);
    }
    return new AccountForm(session);
}

QString formShape(const UsersState &users)
{
    const AccountDraft &draft = *users.draft();
    const UserAdminCapabilities &caps = users.caps();
    const auto flags = [](std::initializer_list<bool> values) {
        QString text;
        for (const bool value : values)
            text += value ? '1' : '0';
        return text;
    };
    QString shape = rawValue(users.section()) + '|'
                    + flags({draft.details.isRole, draft.isNew, users.original().has_value(),
                             draft.details.name.isHostless, draft.details.name.isSystem(), caps.roles, caps.comment,
                             caps.accountLock, caps.passwordExpiry, draft.details.ssl == SSLRequirement::specified});
    switch (users.section()) {
    case UserSection::privileges:
        return shape + users.unsupportedLines().join('\n');
    case UserSection::roles:
        // Its candidates and members belong to one account.
        return shape + (users.original() ? users.original()->details.name.display() : QString()) + '|'
               + draft.details.name.display();
    default:
        return shape;
    }
}

} // namespace tovra
