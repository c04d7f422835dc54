#pragma once

#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/Grants.h"

#include <QHash>

namespace tovra {

class Button;
class CheckBox;
class Label;

/// What the account may do on one scope: a header with the summary, presets and options, and a box per privilege.
class ScopeCard : public QWidget
{
public:
    ScopeCard(UsersState &users, GrantScope scope, QStringList known, std::optional<bool> expanded,
              std::function<void(bool)> onExpand);

    void refresh();

    /// The boxes of the privileges, one grid per group.
    const std::vector<class PrivilegeGrid *> &grids() const { return m_grids; }

private:
    void buildDetails();
    QString help(const QString &privilege) const;
    ScopeGrant grant() const;
    std::optional<ScopeGrant> originalGrant() const;
    bool expanded() const;
    QString summary() const;
    void toggle(const QString &privilege, bool on);

    UsersState &m_users;
    GrantScope m_scope;
    QStringList m_known;
    std::optional<bool> m_expandedChoice;
    std::function<void(bool)> m_onExpand;
    Button *m_disclosure;
    Label *m_summary;
    CheckBox *m_all = nullptr;
    CheckBox *m_grantOption;
    QWidget *m_details;
    Label *m_columns = nullptr;
    std::vector<PrivilegeGrid *> m_grids;
};

/// The Privileges section: the server-wide card, one card per other scope, and the grants that stay as they are.
class PrivilegesForm : public SectionForm
{
public:
    explicit PrivilegesForm(ConnectionSession &session);

    void refresh() override;
    void forgetAccount() override;

private:
    void rebuildCards();
    /// Adds cards from the one at `next` on, for a few milliseconds at a time, so that many scopes don't hold up
    /// the window.
    void addCards(size_t next, int generation);
    QWidget *card(const GrantScope &scope);
    QStringList known() const;

    ConnectionSession &m_session;
    UsersState &m_users;
    Label *m_title;
    Button *m_add;
    QWidget *m_cards;
    std::vector<GrantScope> m_shownScopes;
    class QVBoxLayout *m_cardLayout = nullptr;
    int m_generation = 0;
    std::vector<ScopeCard *> m_cardWidgets;
    QHash<QString, bool> m_expanded; ///< the user's choices, by scope
};

} // namespace tovra
