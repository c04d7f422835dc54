#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Users/FormCard.h"
#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/Grants.h"

#include <QHash>

namespace tovra {

class Button;
class CheckBox;
class Label;

/// What the account may do on one scope: a header with the summary, presets and options, and a box per privilege.
class ScopeCard : public Surface
{
public:
    ScopeCard(UsersState &users, GrantScope scope, QStringList known, std::optional<bool> expanded,
              std::function<void(const GrantScope &, bool)> onExpand);

    const GrantScope &scope() const { return m_scope; }
    /// Shows another scope of the same level, which needs no new boxes.
    void retarget(const GrantScope &scope, std::optional<bool> expanded);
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
    std::function<void(const GrantScope &, bool)> m_onExpand;
    Button *m_disclosure;
    Label *m_title;
    Label *m_summary;
    CheckBox *m_all = nullptr;
    CheckBox *m_grantOption;
    QWidget *m_details;
    Label *m_columns = nullptr;
    std::vector<PrivilegeGrid *> m_grids;
};

/// The Privileges section: the server-wide card, one card per other scope, and the grants that stay as they are.
/// An account with many scopes shows a page of them at first, and more at the user's asking; the scopes that the
/// draft adds always show.
class PrivilegesForm : public SectionForm
{
public:
    /// How many scopes a page shows.
    static constexpr qsizetype pageSize = listPageSize;

    explicit PrivilegesForm(ConnectionSession &session);

    void refresh() override;
    void forgetAccount() override;

private:
    /// Makes the cards match the draft's scopes. Cards of the same level are reused; new ones are added a few
    /// milliseconds at a time, so that many scopes don't hold up the window.
    void syncCards();
    std::vector<GrantScope> scopesToShow() const;
    void rememberFirstGrants();
    /// Every scope of the draft but the server-wide one.
    qsizetype scopeCount() const;
    void addCards(int generation);
    ScopeCard *card(const GrantScope &scope);
    std::optional<bool> expandedChoice(const GrantScope &scope) const;
    QStringList known() const;

    ConnectionSession &m_session;
    UsersState &m_users;
    Label *m_title;
    Button *m_add;
    QWidget *m_cards;
    std::vector<GrantScope> m_shownScopes;
    class QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_noScopes = nullptr;
    std::optional<PageFoot> m_more;
    qsizetype m_limit = pageSize;
    std::vector<ScopeGrant> m_firstGrants; ///< of a new account's draft when the form first showed it
    int m_generation = 0;
    std::vector<ScopeCard *> m_cardWidgets; ///< the server-wide one first, then one per scope as far as built
    QHash<QString, bool> m_expanded;        ///< the user's choices, by scope
};

} // namespace tovra
