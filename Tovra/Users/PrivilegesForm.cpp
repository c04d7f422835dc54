#include "Tovra/Users/PrivilegesForm.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/AddAccessPopover.h"
#include "Tovra/Users/FormCard.h"
#include "Tovra/Users/PrivilegeGrid.h"

#include <QElapsedTimer>
#include <QGridLayout>

namespace tovra {

namespace {

QString symbolOf(PrivilegeLevel level)
{
    switch (level) {
    case PrivilegeLevel::global:
        return "globe";
    case PrivilegeLevel::database:
        return "cylinder";
    case PrivilegeLevel::table:
        return "tablecells";
    case PrivilegeLevel::routine:
        return "function";
    }
    return {};
}

/// "CREATE TEMPORARY TABLES" reads "Create Temporary Tables", and "BINLOG_ADMIN" "Binlog Admin".
QString privilegeLabel(const QString &name)
{
    QStringList words = QString(name).replace('_', ' ').toLower().split(' ', Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(' ');
}

QString scopeKey(const GrantScope &scope)
{
    return QString::number(int(scope.level)) + '|' + scope.sql() + '|' + scope.kind;
}

} // namespace

ScopeCard::ScopeCard(UsersState &users, GrantScope scope, QStringList known, std::optional<bool> choice,
                     std::function<void(const GrantScope &, bool)> onExpand)
    : Surface(Level::card), m_users(users), m_scope(std::move(scope)), m_known(std::move(known)),
      m_expandedChoice(choice), m_onExpand(std::move(onExpand)),
      m_disclosure(named(iconButton("chevron.right", "Show privileges"), "disclose")),
      m_summary(named((new Label({}, TextStyle::caption, Palette::secondary))->eliding(), "scopeSummary")),
      m_grantOption(named(new CheckBox("Can grant"), "canGrant")), m_details(new QWidget)
{
    const bool global = m_scope.level == PrivilegeLevel::global;
    setObjectName("scopeCard");
    m_disclosure->onClick([this] {
        m_expandedChoice = !this->expanded();
        m_onExpand(m_scope, *m_expandedChoice);
        refresh();
    });
    auto *preset = named(new Button("Preset"), "scopePreset");
    preset->withMenu([this, global](Menu &menu) {
        for (const GrantPreset &choice : global ? GrantPreset::global() : GrantPreset::database()) {
            menu.add(choice.name + " — " + choice.detail, [this, choice] {
                const QSet<QString> known(m_known.begin(), m_known.end());
                m_users.editDraft([&](AccountDraft &d) {
                    d.update(m_scope, [&](ScopeGrant &grant) { choice.applyTo(grant, known); });
                });
            });
        }
        menu.addSeparator();
        menu.add("None", [this] {
            m_users.editDraft([&](AccountDraft &d) {
                d.update(m_scope, [](ScopeGrant &grant) {
                    grant.all = false;
                    grant.privileges.clear();
                });
            });
        });
    });
    if (m_scope.level != PrivilegeLevel::routine) {
        m_all = named(new CheckBox("All"), "allPrivileges");
        m_all->setToolTip("ALL PRIVILEGES at this level");
        m_all->onToggle([this](bool on) {
            m_users.editDraft([&](AccountDraft &d) { d.update(m_scope, [&](ScopeGrant &grant) { grant.all = on; }); });
        });
    }
    m_grantOption->setToolTip("WITH GRANT OPTION: can pass these privileges on to others");
    m_grantOption->onToggle([this](bool on) {
        m_users.editDraft(
            [&](AccountDraft &d) { d.update(m_scope, [&](ScopeGrant &grant) { grant.grantOption = on; }); });
    });
    Button *remove = nullptr;
    if (!global) {
        remove = named(iconButton("trash", "Remove all access here"), "removeScope");
        remove->onClick([this] {
            m_users.editDraft([&](AccountDraft &d) {
                std::erase_if(d.grants, [&](const ScopeGrant &grant) { return grant.scope == m_scope; });
            });
        });
    }

    buildDetails();

    m_title = (new Label(global ? QString("Server-wide") : m_scope.label(), TextStyle::headline))->eliding();
    Column{
        Row{m_disclosure, new SymbolView(symbolOf(m_scope.level), Palette::accent, 14),
            grow(Column{m_title, m_summary}.spacing(1)), preset, m_all, m_grantOption, remove}
            .spacing(8),
        m_details,
    }
        .spacing(12)
        .margins(12)
        .attachTo(this);
    refresh();
}

void ScopeCard::retarget(const GrantScope &scope, std::optional<bool> expanded)
{
    m_scope = scope;
    m_expandedChoice = expanded;
    m_title->setText(m_scope.level == PrivilegeLevel::global ? QString("Server-wide") : m_scope.label());
    refresh();
}

void ScopeCard::buildDetails()
{
    Column groups;
    for (const auto &[group, names] : PrivilegeCatalog::ordered(m_known, m_scope.level)) {
        std::vector<PrivilegeGrid::Box> boxes;
        for (const QString &name : names)
            boxes.push_back({name, privilegeLabel(name), help(name)});
        auto *grid = named(new PrivilegeGrid(std::move(boxes)), "privileges." + rawValue(group));
        grid->onToggle([this](const QString &name, bool on) { toggle(name, on); });
        m_grids.push_back(grid);
        groups.add(
            Column{(new Label(label(group), TextStyle::caption, Palette::secondary))->weight(QFont::DemiBold), grid}
                .spacing(4)
                .widget());
    }
    PrivilegeGrid::shareColumns(m_grids);
    m_columns = (new Label({}, TextStyle::caption, Palette::secondary))->wrapping();
    groups.add(m_columns);
    groups.spacing(12).attachTo(m_details);
}

QString ScopeCard::help(const QString &name) const
{
    if (m_users.snapshot()) {
        for (const PrivilegeInfo &info : m_users.snapshot()->privileges) {
            if (info.name == name)
                return info.comment;
        }
    }
    return name;
}

ScopeGrant ScopeCard::grant() const
{
    return m_users.draft() ? m_users.draft()->grant(m_scope).value_or(ScopeGrant{m_scope}) : ScopeGrant{m_scope};
}

std::optional<ScopeGrant> ScopeCard::originalGrant() const
{
    return m_users.original() ? m_users.original()->grant(m_scope) : std::nullopt;
}

bool ScopeCard::expanded() const
{
    if (m_expandedChoice)
        return *m_expandedChoice;
    const ScopeGrant held = grant();
    return m_scope.level != PrivilegeLevel::global || held.all || !held.privileges.isEmpty();
}

QString ScopeCard::summary() const
{
    const ScopeGrant held = grant();
    const QString suffix = held.grantOption ? " · can grant" : "";
    if (held.all)
        return "All privileges" + suffix;
    if (!held.privileges.isEmpty()) {
        QStringList names(held.privileges.begin(), held.privileges.end());
        names.sort();
        QStringList shown;
        for (const QString &name : names.mid(0, 6))
            shown << name.toLower();
        QString text = shown.join(", ");
        if (names.size() > 6)
            text += " +" + QString::number(names.size() - 6);
        return text + suffix;
    }
    return m_scope.level == PrivilegeLevel::global ? "Nothing server-wide (normal for app users)" : "No privileges";
}

void ScopeCard::toggle(const QString &privilege, bool on)
{
    const QStringList known = m_known;
    const PrivilegeLevel level = m_scope.level;
    m_users.editDraft([&](AccountDraft &d) {
        d.update(m_scope, [&](ScopeGrant &grant) {
            if (grant.all) {
                grant.all = false;
                grant.privileges.clear();
                for (const auto &[group, names] : PrivilegeCatalog::ordered(known, level))
                    grant.privileges.unite(QSet<QString>(names.begin(), names.end()));
            }
            if (on)
                grant.privileges.insert(privilege);
            else
                grant.privileges.remove(privilege);
        });
    });
}

void ScopeCard::refresh()
{
    const ScopeGrant held = grant();
    const auto original = originalGrant();
    const bool marks = !(m_users.draft() && m_users.draft()->isNew);
    const bool open = expanded();
    m_disclosure->setSymbol(open ? "chevron.down" : "chevron.right");
    m_details->setVisible(open);
    m_summary->setText(summary());
    if (m_all)
        m_all->setChecked(held.all);
    m_grantOption->setChecked(held.grantOption);
    for (PrivilegeGrid *grid : m_grids) {
        for (const PrivilegeGrid::Box &box : grid->boxes()) {
            const bool changed = original ? original->has(box.name) != held.has(box.name) : held.has(box.name);
            grid->setState(box.name, held.has(box.name), changed && marks);
        }
    }
    QStringList columns;
    for (const auto &[privilege, names] : held.columnPrivileges.asKeyValueRange())
        columns << privilege + " (" + names.join(", ") + ')';
    m_columns->setText("Column privileges: " + columns.join("; ")
                       + " — kept as they are; removing this table's access removes them too.");
    m_columns->setVisible(!columns.isEmpty());
}

PrivilegesForm::PrivilegesForm(ConnectionSession &session)
    : m_session(session), m_users(session.users()),
      m_title(named(new Label({}, TextStyle::headline), "privilegesTitle")),
      m_add(named(new Button("Add Access…", Button::Role::primary, "plus"), "addAccess")), m_cards(new QWidget)
{
    m_add->onClick([this] {
        auto *popover = new AddAccessPopover(m_add, m_session);
        popover->show();
    });
    Column content{
        // Both lines wrap, so that a narrow pane keeps the button in view.
        Row{grow(Column{m_title->wrapping(),
                        (new Label("Privileges add up: server-wide ones apply to every database. Roles add more on "
                                   "top.",
                                   TextStyle::caption, Palette::secondary))
                            ->wrapping()}
                     .spacing(2)
                     .widget()),
            aligned(m_add, Qt::AlignVCenter)}
            .spacing(12),
        m_cards,
    };
    if (!m_users.unsupportedLines().isEmpty() && m_users.original() && !m_users.original()->isNew) {
        Column lines;
        for (const QString &line : m_users.unsupportedLines())
            lines.add((new Label(line, TextStyle::caption))->monospaced()->selectable()->wrapping());
        content.add(formCard("Other grants (kept as they are)", std::move(lines)));
    }
    content.spacing(16).attachTo(this);
    rememberFirstGrants();
    syncCards();
    refresh();
}

QStringList PrivilegesForm::known() const
{
    QStringList names;
    if (m_users.snapshot()) {
        for (const PrivilegeInfo &info : m_users.snapshot()->privileges)
            names << info.name;
    } else {
        for (const PrivilegeInfo &info : PrivilegeCatalog::fallback())
            names << info.name;
    }
    return names;
}

std::optional<bool> PrivilegesForm::expandedChoice(const GrantScope &scope) const
{
    const QString key = scopeKey(scope);
    return m_expanded.contains(key) ? std::optional(m_expanded.value(key)) : std::nullopt;
}

ScopeCard *PrivilegesForm::card(const GrantScope &scope)
{
    return new ScopeCard(
        m_users, scope, known(), expandedChoice(scope),
        [this](const GrantScope &shown, bool expanded) { m_expanded.insert(scopeKey(shown), expanded); });
}

void PrivilegesForm::rememberFirstGrants()
{
    m_firstGrants = m_users.original() ? std::vector<ScopeGrant>() : m_users.draft()->grants;
}

std::vector<GrantScope> PrivilegesForm::scopesToShow() const
{
    // The first ones up to the limit, and every one that the draft adds, wherever it sorts. Both lists are sorted, so
    // one walk along the account as loaded, or as the form first showed a new one, finds what the draft adds.
    const AccountDraft &draft = *m_users.draft();
    const std::optional<AccountDraft> &original = m_users.original();
    std::vector<GrantScope> scopes;
    qsizetype held = 0;
    const std::vector<ScopeGrant> &base = original ? original->grants : m_firstGrants;
    auto before = base.begin();
    const auto end = base.end();
    for (const ScopeGrant &grant : draft.grants) {
        if (grant.scope.level == PrivilegeLevel::global)
            continue;
        while (before != end && before->scope != grant.scope && before->scope < grant.scope)
            ++before;
        if (held++ < m_limit || before == end || before->scope != grant.scope)
            scopes.push_back(grant.scope);
    }
    return scopes;
}

qsizetype PrivilegesForm::scopeCount() const
{
    return std::ranges::count_if(m_users.draft()->grants,
                                 [](const ScopeGrant &grant) { return grant.scope.level != PrivilegeLevel::global; });
}

void PrivilegesForm::syncCards()
{
    m_shownScopes = scopesToShow();
    // Scopes that are gone start afresh when they come back.
    for (const QString &key : m_expanded.keys()) {
        if (key != scopeKey(GrantScope::global())
            && std::ranges::none_of(m_shownScopes, [&](const GrantScope &scope) { return scopeKey(scope) == key; }))
            m_expanded.remove(key);
    }
    if (!m_cardLayout) {
        auto *holder = new QWidget;
        m_cardLayout = new QVBoxLayout(holder);
        m_cardLayout->setContentsMargins({});
        m_cardLayout->setSpacing(12);
        m_more = pageFoot("moreScopes", [this] {
            m_limit += pageSize;
            syncCards();
            refresh();
        });
        replaceContent(m_cards, Column{holder, m_more->widget}.spacing(12));
        m_cardWidgets.push_back(card(GrantScope::global()));
        m_cardLayout->addWidget(m_cardWidgets.back());
        m_noScopes = Row{(new Label("No database-level access yet. Use Add Access to give this account a database, a "
                                    "table or a routine.",
                                    TextStyle::callout, Palette::secondary))
                             ->wrapping()}
                         .margins(12)
                         .on(Surface::Level::card);
        m_cardLayout->addWidget(m_noScopes);
    }
    m_noScopes->setVisible(m_shownScopes.empty());
    m_more->update(qsizetype(m_shownScopes.size()), scopeCount(), "databases, tables and routines");

    // Reuse what fits, in order; replace a card of another level; drop those left over.
    size_t reused = 0;
    for (; reused < m_shownScopes.size() && reused + 1 < m_cardWidgets.size(); ++reused) {
        ScopeCard *&shown = m_cardWidgets[reused + 1];
        const GrantScope &scope = m_shownScopes[reused];
        if (shown->scope().level == scope.level) {
            if (shown->scope() != scope)
                shown->retarget(scope, expandedChoice(scope));
            continue;
        }
        ScopeCard *replacement = card(scope);
        delete m_cardLayout->replaceWidget(shown, replacement);
        shown->deleteLater();
        shown = replacement;
    }
    while (m_cardWidgets.size() > m_shownScopes.size() + 1) {
        ScopeCard *extra = m_cardWidgets.back();
        m_cardWidgets.pop_back();
        m_cardLayout->removeWidget(extra);
        extra->hide();
        extra->deleteLater();
    }
    addCards(++m_generation);
}

void PrivilegesForm::addCards(int generation)
{
    constexpr qint64 sliceMilliseconds = 4;
    if (generation != m_generation)
        return;
    QElapsedTimer clock;
    clock.start();
    while (m_cardWidgets.size() < m_shownScopes.size() + 1 && clock.elapsed() < sliceMilliseconds) {
        m_cardWidgets.push_back(card(m_shownScopes[m_cardWidgets.size() - 1]));
        m_cardLayout->addWidget(m_cardWidgets.back());
    }
    if (m_cardWidgets.size() < m_shownScopes.size() + 1)
        QTimer::singleShot(0, this, [this, generation] { addCards(generation); });
}

void PrivilegesForm::forgetAccount()
{
    m_expanded.clear();
    m_limit = pageSize;
    rememberFirstGrants();
    syncCards();
    for (ScopeCard *card : m_cardWidgets)
        card->retarget(card->scope(), std::nullopt);
}

void PrivilegesForm::refresh()
{
    if (!m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    m_title->setText("What " + (draft.details.name.user.isEmpty() ? QString("this account") : draft.details.name.user)
                     + " can do, and where");
    if (scopesToShow() != m_shownScopes)
        syncCards();
    for (ScopeCard *card : m_cardWidgets)
        card->refresh();
}

} // namespace tovra
