#include "Tovra/Users/RolesForm.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/FormCard.h"

#include <QGridLayout>

namespace tovra {

namespace {

const RoleGrant *grantOf(const AccountDraft &draft, const AccountName &role)
{
    const auto found = std::ranges::find(draft.roles, role, &RoleGrant::role);
    return found == draft.roles.end() ? nullptr : &*found;
}

} // namespace

RolesForm::RolesForm(ConnectionSession &session) : m_users(session.users())
{
    const AccountDraft &draft = *m_users.draft();
    const bool role = draft.details.isRole;
    Column content;

    if (role && m_users.original()) {
        std::vector<AccountName> members;
        if (m_users.snapshot()) {
            if (const auto found = m_users.snapshot()->members.find(m_users.original()->details.name);
                found != m_users.snapshot()->members.end())
                members = found->second;
        }
        Column list;
        if (members.empty())
            list.add((new Label("Nobody has this role yet. Open a user and tick it on their Roles tab.",
                                TextStyle::callout, Palette::secondary))
                         ->wrapping());
        for (const AccountName &member : members)
            list.add(Row{new SymbolView("person"), new Label(member.display(), TextStyle::callout), stretch}.widget());
        content.add(formCard("Members (" + QString::number(members.size()) + ')', std::move(list)));
    }

    std::vector<AccountDetails> candidates = m_users.roles();
    std::erase_if(candidates, [&](const AccountDetails &candidate) { return candidate.name == draft.details.name; });
    Column roles{(new Label("A role is a named set of privileges. Granted roles apply once activated — default roles "
                            "are activated at login.",
                            TextStyle::caption, Palette::secondary))
                     ->wrapping()};
    if (candidates.empty()) {
        roles.add(new Label("No roles on this server yet. Create one with + → New Role.", TextStyle::callout,
                            Palette::secondary));
    } else {
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins({});
        layout->setHorizontalSpacing(16);
        layout->setVerticalSpacing(8);
        QStringList headers{"Role", "Granted"};
        if (!role)
            headers << "Default";
        headers << "Can grant it";
        for (int column = 0; column < headers.size(); ++column)
            layout->addWidget(new Label(headers[column], TextStyle::caption, Palette::secondary), 0, column);
        int row = 1;
        for (const AccountDetails &candidate : candidates) {
            const AccountName name = candidate.name;
            auto *granted = named(new CheckBox, "granted." + name.display(), "Granted " + name.display());
            auto *byDefault =
                role ? nullptr : named(new CheckBox, "default." + name.display(), "Default " + name.display());
            auto *admin = named(new CheckBox, "admin." + name.display(), "Can grant " + name.display());
            granted->onToggle([this, name](bool on) {
                m_users.editDraft([&](AccountDraft &d) {
                    if (on) {
                        d.roles.push_back({name});
                    } else {
                        std::erase_if(d.roles, [&](const RoleGrant &grant) { return grant.role == name; });
                        d.defaultRoles.erase(name);
                    }
                });
            });
            if (byDefault) {
                byDefault->onToggle([this, name](bool on) {
                    m_users.editDraft([&](AccountDraft &d) {
                        if (on)
                            d.defaultRoles.insert(name);
                        else
                            d.defaultRoles.erase(name);
                    });
                });
            }
            admin->onToggle([this, name](bool on) {
                m_users.editDraft([&](AccountDraft &d) {
                    const auto found = std::ranges::find(d.roles, name, &RoleGrant::role);
                    if (found != d.roles.end())
                        found->adminOption = on;
                });
            });
            int column = 0;
            layout->addWidget(Row{new SymbolView("person.2"), (new Label(name.display()))->eliding()}.widget(), row,
                              column++);
            layout->addWidget(granted, row, column++);
            if (byDefault)
                layout->addWidget(byDefault, row, column++);
            layout->addWidget(admin, row, column++);
            m_rows.push_back({name, granted, byDefault, admin});
            ++row;
        }
        layout->setColumnStretch(int(headers.size()), 1);
        roles.add(grid);
    }
    content.add(formCard(role ? "Roles this role includes" : "Roles", std::move(roles)));
    content.spacing(16).attachTo(this);
    refresh();
}

void RolesForm::refresh()
{
    if (!m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    for (const auto &[name, granted, byDefault, admin] : m_rows) {
        const RoleGrant *held = grantOf(draft, name);
        granted->setChecked(held);
        if (byDefault) {
            byDefault->setChecked(draft.defaultRoles.contains(name));
            byDefault->setEnabled(held);
        }
        admin->setChecked(held && held->adminOption);
        admin->setEnabled(held);
    }
}

} // namespace tovra
