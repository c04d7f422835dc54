#pragma once

#include "Tovra/Users/FormCard.h"
#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/AccountDraft.h"

#include <vector>

class QGridLayout;

namespace tovra {

class CheckBox;
class Label;

/// The Roles section: the roles that a user holds, which are active at login and which it may pass on; for a role, the
/// roles it includes and who holds it. Long lists show a page at first, and more at the user's asking; a role whose
/// grant the draft changes always shows.
class RolesForm : public SectionForm
{
public:
    /// How many roles or members a page shows.
    static constexpr qsizetype pageSize = listPageSize;

    explicit RolesForm(ConnectionSession &session);

    void refresh() override;
    void forgetAccount() override;

private:
    /// The controls of one row of the grid, which show whichever role the row is given.
    struct RoleRow
    {
        AccountName name;
        QWidget *title;
        Label *label;
        CheckBox *granted;
        CheckBox *byDefault; ///< none for a role
        CheckBox *admin;
    };

    void readAccount();
    /// The candidates to show: the first ones up to the limit, and every one whose grant or default the draft changes.
    std::vector<size_t> rolesToShow() const;
    void syncRoles(const std::vector<size_t> &shown);
    void syncMembers();
    RoleRow makeRow(size_t slot);
    void nameRow(RoleRow &row, const AccountName &name);
    void toggleGranted(size_t slot, bool on);
    void toggleDefault(size_t slot, bool on);
    void toggleAdmin(size_t slot, bool on);

    UsersState &m_users;
    bool m_isRole;
    std::vector<AccountDetails> m_candidates;
    std::vector<AccountName> m_members;
    bool m_showsMembers;
    std::vector<RoleGrant> m_firstRoles;   ///< of a new account's draft when the form first showed it
    std::set<AccountName> m_firstDefaults; ///< likewise
    std::vector<size_t> m_shown;           ///< the candidates that have rows, in order
    qsizetype m_roleLimit = pageSize;
    qsizetype m_memberLimit = pageSize;

    Label *m_membersTitle = nullptr;
    Label *m_noMembers = nullptr;
    class QVBoxLayout *m_memberLayout = nullptr;
    std::vector<Label *> m_memberRows;
    std::optional<PageFoot> m_moreMembers;

    Label *m_noRoles;
    QWidget *m_grid;
    QGridLayout *m_layout;
    std::vector<RoleRow> m_rows;
    PageFoot m_moreRoles;
};

} // namespace tovra
