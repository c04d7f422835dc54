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

} // namespace tovra
