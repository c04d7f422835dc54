#include "Tovra/Users/AccountList.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/FormCard.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

/// "any host" for "%", then the comment.
QString hostLine(const AccountDetails &account)
{
    QString line = account.name.isHostless    ? QString("role")
                   : account.name.host == "%" ? "any host"
                                              : account.name.host;
    if (!account.comment.isEmpty())
        line += " · " + account.comment;
    return line;
}

void addNewItems(Menu &menu, UsersState &users)
{
    menu.add(
        "New User", [&users] { users.startNew(false); }, "person.badge.plus");
    if (users.caps().roles)
        menu.add(
            "New Role", [&users] { users.startNew(true); }, "person.2.badge.gearshape");
}

} // namespace

AccountList::AccountList(ConnectionSession &session)
    : Surface(Level::panel), m_session(session), m_users(session.users()),
      m_search(named(new SearchField("Find users and roles"), "userSearch")),
      m_list(named(new RowList, "accounts", "Users and roles")),
      m_error((new Label({}, TextStyle::callout, Palette::danger))->wrapping()->selectable()),
      m_spinner(new Spinner(12)), m_count(named(new Label({}, TextStyle::caption, Palette::secondary), "userCount"))
{
    auto *filter = named(iconButton("line.3.horizontal.decrease.circle", "Filter"), "userFilter");
    filter->withMenu([this](Menu &menu) {
        menu.addChecked("Show MySQL system accounts", m_users.showSystem(),
                        [this] { m_users.setShowSystem(!m_users.showSystem()); });
    });
    Button *add = nullptr;
    if (!session.profile().readOnly) {
        add = named(iconButton("plus", "New user or role"), "newAccount");
        add->withMenu([this](Menu &menu) { addNewItems(menu, m_users); });
    }
    auto *reload = named(iconButton("arrow.clockwise", "Reload"), "reloadUsers");
    reload->onClick([this] { m_users.load(); });

    auto *retry = (new Button("Retry"))->onClick([this] { m_users.load(); });
    m_failure = Column{m_error, aligned(retry, Qt::AlignLeft), stretch}.margins(16).widget();

    Column{
        Row{grow(m_search), filter}.margins(10),
        new Hairline,
        grow(m_list),
        grow(m_failure),
        new Hairline,
        Row{add, stretch, m_spinner, m_count, reload}.margins(12, 7),
    }
        .spacing(0)
        .attachTo(this);

    m_search->setText(m_users.search());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_users.setSearch(text); });
    connect(m_list, &RowList::chosen, this, [this](int index) {
        if (const AccountDetails *chosen = account(m_entries.at(size_t(index))))
            m_users.open(*chosen);
    });
    connect(&m_users, &UsersState::listChanged, this, &AccountList::refresh);
    connect(&m_users, &UsersState::accountChanged, this, &AccountList::mark);
    connect(&m_users, &UsersState::selectionChanged, this, &AccountList::mark);
    refresh();
}

void AccountList::refresh()
{
    const bool failed = m_users.error() && !m_users.snapshot();
    m_error->setText(m_users.error().value_or(QString()));
    m_failure->setVisible(failed);
    m_list->setVisible(!failed);
    m_spinner->setVisible(m_users.loading());
    m_count->setText(counted(m_users.userCount(), "user"));
    m_search->showText(m_users.search());

    m_entries.clear();
    addGroup("Users", m_users.filteredIndices(false));
    if (m_users.caps().roles)
        addGroup("Roles", m_users.filteredIndices(true));

    const std::optional<AccountName> you = m_users.snapshot() ? m_users.snapshot()->currentUser : std::nullopt;
    const auto heading = [](const Entry &entry) {
        return ListRow{.title = entry.heading, .heading = true, .isNote = entry.note};
    };
    // Laying out thousands of rows asks each for its height, which needs no more than its lines.
    const auto height = [this, heading](int index) {
        const Entry &entry = m_entries[size_t(index)];
        const AccountDetails *shown = account(entry);
        return (shown ? ListRow{.subtitle = hostLine(*shown)} : heading(entry)).height();
    };
    const auto rowAt = [this, you, heading](int index) {
        const Entry &entry = m_entries[size_t(index)];
        const AccountDetails *shown = account(entry);
        if (!shown)
            return heading(entry);
        const AccountDetails &account = *shown;
        const bool locked = !account.isRole && account.locked, expired = !account.isRole && account.passwordExpired;
        const Ink tint = account.isRole ? Ink(roleTint) : Ink(Palette::accent);
        return ListRow{
            .symbol = account.isRole ? "person.2.fill" : "person.fill",
            .tint = tint,
            .title = account.name.user.isEmpty() ? "(anonymous)" : account.name.user,
            .detail = you == account.name ? "YOU" : QString(),
            .subtitle = hostLine(account),
            .trailing = locked    ? "Locked"
                        : expired ? "Expired"
                                  : QString(),
            .badge = locked || expired ? Ink(Palette::warning) : Ink(),
            .dimmed = account.name.isSystem(),
            .toolTip = locked    ? "Account locked"
                       : expired ? "Password expired"
                                 : account.name.display(),
        };
    };
    m_list->setRows(int(m_entries.size()), rowAt, height);
    mark();
}

void AccountList::mark()
{
    const auto &draft = m_users.draft();
    const std::optional<AccountName> marked = draft && draft->isNew ? std::nullopt : m_users.selected();
    int current = -1;
    for (size_t i = 0; i < m_entries.size() && marked; ++i) {
        if (const AccountDetails *shown = account(m_entries[i]); shown && shown->name == *marked)
            current = int(i);
    }
    if (m_list->currentRow() != current)
        m_list->setCurrentRow(current);
}

void AccountList::addGroup(const QString &title, const std::vector<size_t> &accounts)
{
    m_entries.push_back({title.toUpper() + "  " + QString::number(accounts.size())});
    if (accounts.empty())
        m_entries.push_back({m_users.search().isEmpty() ? "None" : "No matches", true});
    m_entries.reserve(m_entries.size() + accounts.size());
    for (const size_t account : accounts)
        m_entries.push_back({{}, false, account});
}

const AccountDetails *AccountList::account(const Entry &entry) const
{
    // A new snapshot is announced before anything else reads the entries, which are then made again; one that went
    // without a new one leaves none to point into.
    const auto &snapshot = m_users.snapshot();
    if (!entry.account || !snapshot || *entry.account >= snapshot->accounts.size())
        return nullptr;
    return &snapshot->accounts[*entry.account];
}

} // namespace tovra
