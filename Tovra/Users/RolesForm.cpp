#include "Tovra/Users/RolesForm.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "TovraCore/Users/SortedIndex.h"

#include <QApplication>
#include <QGridLayout>

namespace tovra {

RolesForm::RolesForm(ConnectionSession &session)
    : m_users(session.users()), m_isRole(m_users.draft()->details.isRole),
      m_showsMembers(m_isRole && m_users.original()),
      m_noRoles(new Label("No roles on this server yet. Create one with + → New Role.", TextStyle::callout,
                          Palette::secondary)),
      m_grid(new QWidget), m_layout(new QGridLayout(m_grid)), m_moreRoles(pageFoot("moreRoles", [this] {
          m_roleLimit += pageSize;
          refresh();
      }))
{
    readAccount();
    Column content;

    if (m_showsMembers) {
        m_membersTitle = new Label({}, TextStyle::headline);
        m_noMembers = (new Label("Nobody has this role yet. Open a user and tick it on their Roles tab.",
                                 TextStyle::callout, Palette::secondary))
                          ->wrapping();
        auto *list = new QWidget;
        m_memberLayout = new QVBoxLayout(list);
        m_memberLayout->setContentsMargins({});
        m_memberLayout->setSpacing(8);
        m_moreMembers = pageFoot("moreMembers", [this] {
            m_memberLimit += pageSize;
            syncMembers();
        });
        content.add(formCard(m_membersTitle, Column{m_noMembers, list, m_moreMembers->widget}));
    }

    m_layout->setContentsMargins({});
    m_layout->setHorizontalSpacing(16);
    m_layout->setVerticalSpacing(8);
    QStringList headers{"Role", "Granted"};
    if (!m_isRole)
        headers << "Default";
    headers << "Can grant it";
    for (int column = 0; column < headers.size(); ++column)
        m_layout->addWidget(new Label(headers[column], TextStyle::caption, Palette::secondary), 0, column);
    m_layout->setColumnStretch(int(headers.size()), 1);
    content.add(formCard(m_isRole ? "Roles this role includes" : "Roles",
                         Column{(new Label("A role is a named set of privileges. Granted roles apply once activated — "
                                           "default roles are activated at login.",
                                           TextStyle::caption, Palette::secondary))
                                    ->wrapping(),
                                m_noRoles, m_grid, m_moreRoles.widget}));
    content.spacing(16).attachTo(this);
    syncMembers();
    refresh();
}

void RolesForm::readAccount()
{
    const AccountDraft &draft = *m_users.draft();
    m_candidates = m_users.roles();
    std::erase_if(m_candidates, [&](const AccountDetails &candidate) { return candidate.name == draft.details.name; });
    m_members.clear();
    if (m_showsMembers && m_users.snapshot()) {
        const auto &members = m_users.snapshot()->members;
        if (const auto found = members.find(m_users.original()->details.name); found != members.end())
            m_members = found->second;
    }
    // What a new account's draft held when the form first showed it counts as unchanged, as for a copy of an account.
    m_firstRoles = m_users.original() ? std::vector<RoleGrant>() : draft.roles;
    m_firstDefaults = m_users.original() ? std::set<AccountName>() : draft.defaultRoles;
    m_shown.clear();
    m_roleLimit = m_memberLimit = pageSize;
}

void RolesForm::forgetAccount()
{
    readAccount();
    syncMembers();
    refresh();
}

std::vector<size_t> RolesForm::rolesToShow() const
{
    const AccountDraft &draft = *m_users.draft();
    const std::vector<RoleGrant> &roles = m_users.original() ? m_users.original()->roles : m_firstRoles;
    const std::set<AccountName> &defaults = m_users.original() ? m_users.original()->defaultRoles : m_firstDefaults;
    std::set<AccountName> changed;
    forEachPair(roles, draft.roles, &RoleGrant::role, [&](const RoleGrant *before, const RoleGrant *after) {
        if (!before || !after || *before != *after)
            changed.insert((before ? before : after)->role);
    });
    std::set_symmetric_difference(defaults.begin(), defaults.end(), draft.defaultRoles.begin(),
                                  draft.defaultRoles.end(), std::inserter(changed, changed.end()));

    // A row once shown stays, so that nothing moves away from under the pointer.
    std::vector<size_t> shown;
    auto kept = m_shown.begin();
    for (size_t index = 0; index < m_candidates.size(); ++index) {
        const bool wasShown = kept != m_shown.end() && *kept == index;
        if (wasShown)
            ++kept;
        if (wasShown || qsizetype(index) < m_roleLimit || changed.contains(m_candidates[index].name))
            shown.push_back(index);
        else if (changed.empty() && kept == m_shown.end())
            break;
    }
    return shown;
}

RolesForm::RoleRow RolesForm::makeRow(size_t slot)
{
    RoleRow row{.label = (new Label(QString()))->eliding(),
                .granted = new CheckBox,
                .byDefault = m_isRole ? nullptr : new CheckBox,
                .admin = new CheckBox};
    row.title = Row{new SymbolView("person.2"), row.label}.widget();
    row.granted->onToggle([this, slot](bool on) { toggleGranted(slot, on); });
    if (row.byDefault)
        row.byDefault->onToggle([this, slot](bool on) { toggleDefault(slot, on); });
    row.admin->onToggle([this, slot](bool on) { toggleAdmin(slot, on); });
    int column = 0;
    const int line = int(slot) + 1;
    for (QWidget *cell : std::initializer_list<QWidget *>{row.title, row.granted, row.byDefault, row.admin}) {
        if (cell)
            m_layout->addWidget(cell, line, column++);
    }
    return row;
}

void RolesForm::nameRow(RoleRow &row, const AccountName &name)
{
    row.name = name;
    const QString shown = name.display();
    row.label->setText(shown);
    named(row.granted, "granted." + shown, "Granted " + shown);
    if (row.byDefault)
        named(row.byDefault, "default." + shown, "Default " + shown);
    named(row.admin, "admin." + shown, "Can grant " + shown);
}

void RolesForm::syncRoles(const std::vector<size_t> &shown)
{
    m_shown = shown;
    if (m_rows.size() < shown.size()) {
        // Shown as one, rather than each new control on its own once the grid is laid out again.
        const bool holdsFocus = m_grid->isAncestorOf(QApplication::focusWidget());
        if (!holdsFocus)
            m_grid->hide();
        while (m_rows.size() < shown.size())
            m_rows.push_back(makeRow(m_rows.size()));
        m_grid->setVisible(!m_candidates.empty());
    }
    // Rows are only ever added while the form shows one account; another account starts afresh.
    while (m_rows.size() > shown.size()) {
        const RoleRow &row = m_rows.back();
        for (QWidget *cell : std::initializer_list<QWidget *>{row.title, row.granted, row.byDefault, row.admin}) {
            if (cell) {
                m_layout->removeWidget(cell);
                cell->hide();
                cell->deleteLater();
            }
        }
        m_rows.pop_back();
    }
    for (size_t slot = 0; slot < shown.size(); ++slot) {
        if (const AccountName &name = m_candidates[shown[slot]].name; m_rows[slot].name != name)
            nameRow(m_rows[slot], name);
    }
}

void RolesForm::syncMembers()
{
    if (!m_showsMembers)
        return;
    m_membersTitle->setText("Members (" + QString::number(m_members.size()) + ')');
    m_noMembers->setVisible(m_members.empty());
    const size_t count = std::min(m_members.size(), size_t(m_memberLimit));
    while (m_memberRows.size() < count) {
        auto *label = new Label({}, TextStyle::callout);
        m_memberLayout->addWidget(Row{new SymbolView("person"), label, stretch}.widget());
        m_memberRows.push_back(label);
    }
    while (m_memberRows.size() > count) {
        QWidget *row = m_memberLayout->itemAt(int(m_memberRows.size()) - 1)->widget();
        m_memberLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
        m_memberRows.pop_back();
    }
    for (size_t index = 0; index < count; ++index)
        m_memberRows[index]->setText(m_members[index].display());
    m_moreMembers->update(qsizetype(count), qsizetype(m_members.size()), "members");
}

void RolesForm::toggleGranted(size_t slot, bool on)
{
    const AccountName name = m_rows.at(slot).name;
    m_users.editDraft([&](AccountDraft &d) {
        if (on) {
            d.roles.push_back({name});
        } else {
            std::erase_if(d.roles, [&](const RoleGrant &grant) { return grant.role == name; });
            d.defaultRoles.erase(name);
        }
    });
}

void RolesForm::toggleDefault(size_t slot, bool on)
{
    const AccountName name = m_rows.at(slot).name;
    m_users.editDraft([&](AccountDraft &d) { d.setDefaultRole(name, on, m_users.caps()); });
}

void RolesForm::toggleAdmin(size_t slot, bool on)
{
    const AccountName name = m_rows.at(slot).name;
    m_users.editDraft([&](AccountDraft &d) {
        const auto found = std::ranges::find(d.roles, name, &RoleGrant::role);
        if (found != d.roles.end())
            found->adminOption = on;
    });
}

void RolesForm::refresh()
{
    if (!m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    const std::vector<size_t> shown = rolesToShow();
    syncRoles(shown);
    const bool any = !m_candidates.empty();
    m_noRoles->setVisible(!any);
    m_grid->setVisible(any);
    m_moreRoles.update(qsizetype(shown.size()), qsizetype(m_candidates.size()), "roles");

    const std::vector<size_t> index = sortedIndex(draft.roles, &RoleGrant::role);
    for (const RoleRow &row : m_rows) {
        const RoleGrant *held = findSorted(draft.roles, index, &RoleGrant::role, row.name);
        row.granted->setChecked(held);
        if (row.byDefault) {
            row.byDefault->setChecked(draft.defaultRoles.contains(row.name));
            row.byDefault->setEnabled(held);
        }
        row.admin->setChecked(held && held->adminOption);
        row.admin->setEnabled(held);
    }
}

} // namespace tovra
