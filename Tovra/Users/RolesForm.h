#pragma once

#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/AccountName.h"

#include <vector>

namespace tovra {

class CheckBox;

/// The Roles section: the roles that a user holds, which are active at login and which it may pass on; for a role, the
/// roles it includes and who holds it.
class RolesForm : public SectionForm
{
public:
    explicit RolesForm(ConnectionSession &session);

    void refresh() override;

private:
    struct Candidate
    {
        AccountName name;
        CheckBox *granted;
        CheckBox *byDefault; ///< none for a role
        CheckBox *admin;
    };

    UsersState &m_users;
    std::vector<Candidate> m_rows;
};

} // namespace tovra
