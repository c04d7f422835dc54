#include "Tovra/Users/UsersView.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/AccountEditor.h"
#include "Tovra/Users/AccountList.h"
#include "Tovra/Users/ReviewSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QStackedWidget>

namespace tovra {

UsersView::UsersView(ConnectionSession &session)
    : m_session(session), m_users(session.users()), m_pane(new QStackedWidget), m_loading(new StateView)
{
    setObjectName("usersPage");
    m_loading->showLoading("Loading the account…");

    auto *placeholder = new StateView;
    placeholder->showEmpty("person.2", "Select a user or role",
                           "Edit their login, privileges, roles and limits. Every change is shown as SQL before it "
                           "runs.");
    if (!session.profile().readOnly) {
        placeholder->addButton(named(new Button("New User", Button::Role::primary, "person.badge.plus"), "newUser"))
            ->onClick([this] { m_users.startNew(false); });
        auto *newRole = placeholder->addButton(
            named(new Button("New Role", Button::Role::secondary, "person.2.badge.gearshape"), "newRole"));
        newRole->onClick([this] { m_users.startNew(true); });
        newRole->setVisible(m_users.caps().roles);
        connect(&m_users, &UsersState::listChanged, newRole,
                [this, newRole] { newRole->setVisible(m_users.caps().roles); });
    }
    m_placeholder = placeholder;
    m_pane->addWidget(m_placeholder);
    m_pane->addWidget(m_loading);
    m_pane->setMinimumWidth(480);

    auto *list = named(new AccountList(session), "accountList");
    list->setMinimumWidth(230);
    list->setMaximumWidth(360);
    auto *split = new Splitter(Qt::Horizontal, {list, m_pane});
    split->setStretchFactor(1, 1);
    split->setSizes({270, 900});
    Column{grow(split)}.spacing(0).attachTo(this);

    connect(&m_users, &UsersState::accountChanged, this, &UsersView::showPane);
    connect(&m_users, &UsersState::loadingAccountChanged, this, &UsersView::showPane);
    connect(&m_users, &UsersState::reviewChanged, this, &UsersView::showReview);
    showPane();
}

void UsersView::showEvent(QShowEvent *event)
{
    Surface::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        if (!m_users.snapshot() && !m_users.loading())
            m_users.load();
        showReview();
    }
}

void UsersView::showPane()
{
    if (m_users.draft()) {
        if (!m_editor) {
            m_editor = named(new AccountEditor(m_session), "accountEditor");
            m_pane->addWidget(m_editor);
        }
        m_pane->setCurrentWidget(m_editor);
        return;
    }
    if (m_editor) {
        // Built for one draft's shape at a time; the next draft gets a new one.
        m_pane->removeWidget(m_editor);
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    m_pane->setCurrentWidget(m_users.loadingAccount() ? static_cast<QWidget *>(m_loading) : m_placeholder);
}

void UsersView::showReview()
{
    if (m_users.review() && !m_review && isVisible()) {
        m_review = new ReviewSheet(this, m_session);
        connect(m_review, &QDialog::rejected, &m_users, [users = &m_users] { users->dismissReview(); });
        m_review->open();
    } else if (!m_users.review() && m_review) {
        m_review->accept();
    }
    if (!m_users.review() && !m_users.applying() && m_users.createdPassword() && isVisible())
        showCreatedPassword();
}

void UsersView::showCreatedPassword()
{
    const auto [name, password] = *m_users.createdPassword();
    m_users.forgetCreatedPassword();
    auto *sheet = named(new Sheet(this, 440), "createdPassword", "Created " + name.display());
    auto *copy = named(new Button("Copy Password", Button::Role::secondary, "doc.on.doc"), "copyPassword");
    copy->onClick([password, copy] {
        QApplication::clipboard()->setText(password);
        copy->setTitle("Copied");
    });
    auto *done = named(new Button("Done", Button::Role::primary), "done");
    done->onClick([sheet] { sheet->accept(); });
    Column{
        sheetHeader("key", "Created " + name.display(),
                    "Copy its password now: the server keeps only a hash of it, so it can't be shown again."),
        Row{stretch, copy, done},
    }
        .spacing(16)
        .attachTo(sheet);
    done->setFocus();
    sheet->open();
}

} // namespace tovra
