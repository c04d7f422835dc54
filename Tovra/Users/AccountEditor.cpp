#include "Tovra/Users/AccountEditor.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/FormCard.h"
#include "Tovra/Users/SectionForm.h"
#include "TovraCore/Users/UserAdminSQL.h"

#include <QApplication>
#include <QClipboard>

namespace tovra {

namespace {

constexpr int passwordLength = 20;

QString plural(qsizetype count)
{
    return count == 1 ? QString() : QString("s");
}

Pill *badge(const UIText &text, Ink ink)
{
    return named(new Pill(text, std::move(ink)), "badge");
}

} // namespace

AccountEditor::AccountEditor(ConnectionSession &session)
    : m_session(session), m_users(session.users()), m_readOnly(session.profile().readOnly),
      m_avatar(new SymbolView("person.fill", Palette::accent, 22)),
      m_name(
          named((new Label({}, TextStyle::title, Palette::text))->weight(QFont::DemiBold)->eliding(), "accountName")),
      m_host(named(new Label({}, TextStyle::title3, Palette::secondary), "accountHost")), m_badges(new QWidget),
      m_actions(named(new Button("Actions", Button::Role::plain, "ellipsis.circle"), "accountActions")),
      m_tabs(named(new SegmentedControl, "userSections", "Sections")), m_body(new QWidget),
      m_statusSymbol(new SymbolView("pencil.circle.fill", Palette::accent)),
      m_status(named(new Label({}, TextStyle::callout), "planStatus")), m_revert(named(new Button("Revert"), "revert")),
      m_apply(named(new Button("Review & Apply…", Button::Role::primary), "reviewAndApply"))
{
    m_avatar->tiled();
    m_actions->withMenu([this](Menu &menu) { fillActions(menu); });
    m_tabs->onPick([this](int index) { m_users.setSection(UserSection(m_sections.at(size_t(index)))); });
    m_revert->onClick([this] { m_users.revert(); });
    m_apply->setMinimumWidth(110);
    m_apply->onClick([this] {
        if (!m_users.plan().error && !m_users.plan().statements.isEmpty())
            m_users.setReview(m_users.plan().statements);
    });
    addShortcut(this, "⌘S", [this] { m_apply->isEnabled() ? m_apply->click() : void(); });

    auto *scroll = new ScrollArea(m_body);
    QWidget *footer = m_readOnly
                          ? nullptr
                          : Row{m_statusSymbol, grow(m_status), m_revert, m_apply}.spacing(12).margins(16, 10).on(
                              Surface::Level::panel);
    if (!footer) {
        // Without a footer its parts are still kept up to date, unseen, under a hidden owner.
        auto *unseen = new QWidget(this);
        unseen->hide();
        for (QWidget *part : std::initializer_list<QWidget *>{m_statusSymbol, m_status, m_revert, m_apply})
            part->setParent(unseen);
    }
    Column{
        Row{m_avatar, Column{Row{m_name, aligned(m_host, Qt::AlignBottom), stretch}.spacing(8), m_badges}.spacing(3),
            stretch, aligned(m_actions, Qt::AlignTop)}
            .spacing(12)
            .margins(16, 16, 16, 12),
        Row{m_tabs, stretch}.margins(16, 0, 16, 8),
        new Hairline,
        grow(scroll),
        footer ? new Hairline : nullptr,
        footer,
    }
        .spacing(0)
        .attachTo(this);

    connect(&m_users, &UsersState::accountChanged, this, &AccountEditor::rebuild);
    connect(&m_users, &UsersState::sectionChanged, this, &AccountEditor::rebuild);
    connect(&m_users, &UsersState::draftEdited, this, &AccountEditor::refresh);
    connect(&m_users, &UsersState::listChanged, this, &AccountEditor::refreshHeader);
    connect(&m_users, &UsersState::confirmationChanged, this, [this] {
        if (m_users.confirmDrop())
            askToDrop();
        if (m_users.confirmKill())
            askToDisconnect();
    });
    rebuild();
}

void AccountEditor::rebuild()
{
    if (!m_users.draft())
        return;
    m_sections.clear();
    for (const UserSection section : allCases<UserSection>()) {
        if (section != UserSection::roles || m_users.caps().roles)
            m_sections.push_back(int(section));
    }
    if (const QString shape = formShape(m_users); shape != m_formShape || !m_form) {
        m_formShape = shape;
        m_form = makeSectionForm(m_session);
        const bool disabled = m_readOnly && m_users.section() != UserSection::sql;
        auto *notice = m_readOnly
                           ? Row{new SymbolView("lock"),
                                 grow((new Label("Read-only connection — you can look, but changes are turned off.",
                                                 TextStyle::callout, Palette::secondary))
                                          ->wrapping()),
                                 stretch}
                                 .widget()
                           : nullptr;
        auto *column = Column{notice, m_form, stretch}.spacing(16).margins(16).widget();
        // A measure that holds as many words whatever the text scale.
        Theme::follow(column, [column] { column->setMaximumWidth(scaled(820)); });
        replaceContent(m_body, Row{grow(column, 100), stretch}.spacing(0));
        m_form->setEnabled(!disabled);
        // The form is made after the footer: its fields come first.
        tabAfter(m_body, {m_revert, m_apply});
    } else {
        m_form->forgetAccount();
    }
    refresh();
}

void AccountEditor::refresh()
{
    if (!m_users.draft())
        return;
    QStringList titles;
    for (const int section : m_sections)
        titles << sectionTitle(section);
    m_tabs->setItems(titles);
    m_tabs->setCurrentIndex(int(std::ranges::find(m_sections, int(m_users.section())) - m_sections.begin()));
    if (m_form)
        m_form->refresh();
    refreshHeader();
    refreshFooter();
}

QString AccountEditor::sectionTitle(int section) const
{
    const AccountDraft &draft = *m_users.draft();
    switch (UserSection(section)) {
    case UserSection::privileges: {
        const auto held = std::ranges::count_if(draft.grants, [](const ScopeGrant &grant) { return !grant.isEmpty(); });
        return held ? "Privileges (" + QString::number(held) + ')' : QString("Privileges");
    }
    case UserSection::roles:
        if (!draft.roles.empty())
            return "Roles (" + QString::number(draft.roles.size()) + ')';
        return draft.details.isRole ? "Members" : "Roles";
    default:
        return rawValue(UserSection(section));
    }
}

void AccountEditor::refreshHeader()
{
    if (!m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    const bool role = draft.details.isRole;
    m_avatar->setSymbol(role ? "person.2.fill" : "person.fill", role ? Ink(roleTint) : Ink(Palette::accent));
    const AccountDetails &shown = m_users.original() ? m_users.original()->details : draft.details;
    if (draft.isNew) {
        m_name->setText(role ? "New role" : "New user");
        m_host->clear();
    } else {
        m_name->setText(shown.name.user.isEmpty() ? QString("(anonymous)") : shown.name.user);
        m_host->setText(shown.name.isHostless ? QString() : '@' + shown.name.host);
    }
    m_host->setVisible(!m_host->text().isEmpty());

    Row badges;
    if (role)
        badges.add(badge("Role", roleTint));
    if (m_users.isCurrentUser())
        badges.add(badge("You're connected as this account", Palette::accent));
    if (!draft.isNew && !role && shown.locked)
        badges.add(badge("Locked", Palette::warning));
    if (!draft.isNew && !role && shown.passwordExpired)
        badges.add(badge("Password expired", Palette::warning));
    if (const auto count = qsizetype(m_users.sessions().size()))
        badges.add(badge(QString::number(count) + " open session" + plural(count), Palette::secondary));
    if (!draft.isNew && !role && shown.passwordLastChanged)
        // The least of them gives way first in a narrow window, with the whole of it in its tooltip.
        badges.add((new Label("Password changed " + *shown.passwordLastChanged, TextStyle::caption, Palette::secondary))
                       ->eliding());
    badges.add(stretch);
    replaceContent(m_badges, badges.spacing(8));
    m_actions->setVisible(!draft.isNew);
}

void AccountEditor::refreshFooter()
{
    if (m_readOnly || !m_users.draft())
        return;
    const AccountDraft &draft = *m_users.draft();
    const UsersState::Plan &plan = m_users.plan();
    if (plan.error) {
        m_statusSymbol->setSymbol("exclamationmark.triangle.fill", Palette::warning);
        m_status->setText(*plan.error);
        m_status->setInk(Palette::warning);
    } else if (const auto count = plan.statements.size()) {
        m_statusSymbol->setSymbol("pencil.circle.fill", Palette::accent);
        m_status->setText(QString::number(count) + " statement" + plural(count) + " to run");
        m_status->setInk(Palette::accent);
    } else {
        m_status->setText(draft.isNew ? "Fill in the details to create" : "No changes");
        m_status->setInk(Palette::secondary);
    }
    m_statusSymbol->setVisible(plan.error || !plan.statements.isEmpty());
    m_revert->setTitle(draft.isNew ? "Cancel" : "Revert");
    m_revert->setVisible(m_users.hasEdits());
    m_apply->setTitle(!draft.isNew ? "Review & Apply…" : draft.details.isRole ? "Create Role…" : "Create User…");
    m_apply->setEnabled(!plan.error && !plan.statements.isEmpty());
}

void AccountEditor::fillActions(Menu &menu)
{
    if (!m_users.draft() || m_users.draft()->isNew)
        return;
    const AccountDraft &draft = *m_users.draft();
    const bool role = draft.details.isRole;
    const UserAdminCapabilities &caps = m_users.caps();
    if (!m_readOnly) {
        menu.add(
            "Duplicate…", [this] { m_users.duplicate(); }, "plus.square.on.square");
        if (!role) {
            menu.add(
                "Reset Password…",
                [this] {
                    m_users.editDraft(
                        [](AccountDraft &edited) { edited.password = UserAdminSQL::generatePassword(passwordLength); });
                    m_users.setSection(UserSection::account);
                },
                "key");
        }
        if (!role && caps.passwordExpiry) {
            menu.add(
                "Expire Password Now",
                [this] {
                    m_users.editDraft([](AccountDraft &edited) { edited.expireNow = true; });
                    m_users.setSection(UserSection::account);
                },
                "clock.badge.exclamationmark");
        }
        if (!role && caps.accountLock) {
            const bool locked = draft.details.locked;
            menu.add(
                locked ? "Unlock Account" : "Lock Account",
                [this] {
                    m_users.editDraft([](AccountDraft &edited) { edited.details.locked = !edited.details.locked; });
                },
                locked ? "lock.open" : "lock");
        }
        if (const auto count = qsizetype(m_users.sessions().size()); !role && count) {
            menu.addDestructive(
                "Disconnect " + QString::number(count) + " Session" + plural(count) + "…",
                [this] { m_users.askToDisconnect(); }, "bolt.slash");
        }
        menu.addSeparator();
    }
    menu.add(
        "Copy CREATE Statement",
        [this] { QApplication::clipboard()->setText(m_users.createSQL().value_or(QString())); }, "doc.on.doc");
    menu.add(
        "Open in Query Tab", [this] { emit AppEvents::shared().openQuery(script()); }, "text.cursor");
    const auto target = m_users.loadedAccount();
    if (!m_readOnly && target && !target->name.isSystem()) {
        menu.addSeparator();
        menu.addDestructive(target->isRole ? "Drop Role…" : "Drop User…",
                            [this, target] { m_users.setConfirmDrop(target); });
    }
}

void AccountEditor::askToDrop()
{
    const AccountDetails target = *m_users.confirmDrop();
    QString message = "The account and all its privileges are removed. Open sessions keep running until they "
                      "disconnect. This can't be undone.";
    if (m_users.snapshot() && m_users.snapshot()->currentUser == target.name)
        message = "This is the account Tovra is connected as — you'll lose access after reconnecting. " + message;
    if (const QStringList objects = m_users.definedObjects(); !objects.isEmpty()) {
        message += "\n\nIt is the definer of " + objects.join(", ")
                   + ", which will fail to run until another account takes its place.";
    }
    if (m_session.profile().environment == ConnectionEnvironment::production)
        message += " This is a Production connection.";
    const QString statement = UserAdminSQL::drop(target);
    confirm(
        this,
        {.title = "Drop " + target.name.display() + "?",
         .message = message,
         .code = statement,
         .action = target.isRole ? "Drop Role" : "Drop User"},
        [this, statement] {
            m_users.setConfirmDrop(std::nullopt);
            m_users.setReview(QStringList{statement});
        },
        [this] { m_users.setConfirmDrop(std::nullopt); });
}

void AccountEditor::askToDisconnect()
{
    const std::vector<qint64> ids = m_users.sessions();
    const QString user = m_users.draft() ? m_users.draft()->details.name.user : QString();
    QString message = "Every connection logged in as “" + user
                      + "” (any host) is closed. Their running statements "
                        "are rolled back.";
    QStringList others;
    for (const AccountName &name : m_users.namesakes())
        others << name.display();
    if (!others.isEmpty())
        message += " That includes the sessions of " + others.join(", ") + ", which share the user name.";
    QStringList statements;
    for (const qint64 id : ids)
        statements << "KILL " + QString::number(id);
    confirm(
        this,
        {.title = "Disconnect " + QString::number(ids.size()) + " session" + plural(qsizetype(ids.size())) + " of "
                  + user + "?",
         .message = message,
         .action = "Disconnect"},
        [this, statements] {
            m_users.setConfirmKill(false);
            m_users.setReview(statements);
        },
        [this] { m_users.setConfirmKill(false); });
}

QString AccountEditor::script() const
{
    QStringList lines;
    if (m_users.createSQL())
        lines << *m_users.createSQL();
    lines += m_users.grantLines();
    for (QString &line : lines)
        line += ';';
    return lines.join('\n');
}

} // namespace tovra
