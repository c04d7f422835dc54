#include "Tovra/Connections/ConnectionManager.h"

#include "Tovra/Connections/ConnectionEditor.h"
#include "Tovra/Connections/ConnectionList.h"
#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

ConnectionManager *ConnectionManager::present(QWidget *owner, AppModel &app, const std::optional<QUuid> &connectionID)
{
    auto *manager = new ConnectionManager(owner, app);
    manager->editSaved(connectionID);
    (connectionID ? static_cast<QWidget *>(manager->m_list) : manager->m_editor)->setFocus();
    manager->open();
    return manager;
}

ConnectionManager::ConnectionManager(QWidget *owner, AppModel &app)
    : Sheet(owner), m_app(app), m_list(new ConnectionList(app)), m_editor(new ConnectionEditor(app)),
      m_scroller(new ScrollArea(m_editor)), m_outcome(named(new Banner, "outcome")), m_spinner(new Spinner),
      m_test(new Button("Test", Button::Role::secondary, "bolt.horizontal")), m_save(new Button("Save")),
      m_connect(new Button("Connect", Button::Role::primary))
{
    named(this, "connectionManager", "Connections");
    setPreferredSize(860, 680);
    setContentsMargins({});
    Row{withWidth(m_list, 248), new Hairline(Qt::Vertical),
        grow(Column{grow(m_scroller), new Hairline, footer()}.spacing(0))}
        .spacing(0)
        .attachTo(this);
    addShortcut(this, "⌘S", [this] { save(); });

    connect(m_editor, &ConnectionEditor::edited, this, &ConnectionManager::showDraft);
    connect(&app, &AppModel::connectionsChanged, this, [this] {
        if (const auto saved = m_app.connection(m_editor->draft().profile.id))
            m_editor->adoptFiling(*saved);
        showDraft();
    });
    connect(m_list, &ConnectionList::selectRequested, this, [this](const QUuid &id) {
        if (id != m_editor->draft().profile.id)
            afterLeavingEdits([this, id] { editSaved(id); });
    });
    connect(m_list, &ConnectionList::openRequested, this, [this](const QUuid &id) {
        if (id == m_editor->draft().profile.id)
            m_connect->click();
    });
    connect(m_list, &ConnectionList::addRequested, this, [this](std::optional<QUuid> project) {
        afterLeavingEdits([this, project] {
            edit({.projectID = project});
            m_editor->setFocus();
        });
    });
    connect(m_list, &ConnectionList::duplicateRequested, this,
            [this](QUuid id) { afterLeavingEdits([this, id] { duplicate(id); }); });
    connect(m_list, &ConnectionList::deleteRequested, this, &ConnectionManager::askToDelete);
}

QWidget *ConnectionManager::footer()
{
    m_test->onClick([this] { toggleTest(); });
    m_save->onClick([this] { save(); });
    m_connect->onClick([this] { saveAndConnect(); });
    return Column{m_outcome, Row{m_test, m_spinner, stretch, cancelButton(this, "Close"), m_save, m_connect}}
        .spacing(12)
        .margins(20, 12)
        .widget();
}

void ConnectionManager::reject()
{
    afterLeavingEdits([this] { Sheet::reject(); });
}

void ConnectionManager::edit(const ConnectionProfile &profile)
{
    m_editor->load(profile);
    showDraft();
}

void ConnectionManager::editSaved(const std::optional<QUuid> &id)
{
    edit(m_app.connection(id.value_or(QUuid())).value_or(ConnectionProfile()));
    m_scroller->ensureVisible(0, 0);
}

void ConnectionManager::afterLeavingEdits(std::function<void()> next)
{
    if (!m_editor->isModified())
        return next();
    const ConnectionProfile profile = m_editor->draft().profile;
    m_list->setCurrent(profile);
    const Confirmation question{.title = "Discard the changes to “" + profile.displayName() + "”?",
                                .message = "They haven't been saved.",
                                .action = "Discard"};
    confirm(this, question, std::move(next));
}

// What a test said is about the draft as it was then.
void ConnectionManager::showDraft()
{
    const ConnectionProfile profile = m_editor->draft().profile;
    m_testing = {};
    showTesting(false);
    m_outcome->setText({});
    m_list->setCurrent(profile);
    m_save->setEnabled(m_editor->isModified() || !m_app.connection(profile.id));
    m_connect->setEnabled(profile.enabled);
}

void ConnectionManager::showTesting(bool testing)
{
    m_spinner->setVisible(testing);
    m_test->setTitle(testing ? "Stop" : "Test");
    m_test->setSymbol(testing ? "stop.fill" : "bolt.horizontal");
}

bool ConnectionManager::checkDraft()
{
    const auto problem = m_editor->draft().problem();
    m_outcome->set(Banner::Tone::error, problem.value_or(QString()));
    return !problem;
}

void ConnectionManager::toggleTest()
{
    if (m_testing.isRunning())
        return showDraft();
    if (!checkDraft())
        return;
    showTesting(true);
    m_testing = runInBackground(
        this, [draft = m_editor->draft()](const TaskContext &task) { return draft.test(task.stopToken()); },
        [this](Outcome<QString> version) {
            showTesting(false);
            m_outcome->set(version ? Banner::Tone::success : Banner::Tone::error,
                           version ? "Connected to " + serverName(*version) : version.error());
        });
}

bool ConnectionManager::save()
{
    if (!checkDraft())
        return false;
    if (m_save->isEnabled()) {
        const ConnectionDraft draft = m_editor->draft();
        m_app.save(draft.profile, draft.password, draft.sshSecret);
        edit(draft.profile);
    }
    return true;
}

void ConnectionManager::saveAndConnect()
{
    if (!save())
        return;
    const ConnectionProfile profile = m_editor->draft().profile;
    accept();
    m_app.open(profile);
    if (ConnectionSession *session = m_app.activeSession(); session->state() == ConnectionSession::State::failed)
        session->connectToServer();
}

void ConnectionManager::duplicate(const QUuid &id)
{
    editSaved(id);
    m_duplicating = runInBackground(
        this, [original = m_editor->draft()] { return original.withStoredSecrets(); },
        [this](Outcome<ConnectionDraft> copy) {
            if (!copy)
                return m_outcome->set(Banner::Tone::error, copy.error());
            copy->profile.id = QUuid::createUuid();
            copy->profile.name = copy->profile.displayName() + " copy";
            m_app.save(copy->profile, copy->password, copy->sshSecret);
            if (!m_editor->isModified())
                edit(copy->profile);
        });
}

void ConnectionManager::askToDelete(const QUuid &id)
{
    const auto profile = m_app.connection(id);
    if (!profile)
        return;
    QString message = "Its stored passwords are removed too. Nothing on the server changes.";
    if (const auto jobs = std::ranges::count(m_app.jobs(), id, &BackupJob::connectionID))
        message += ' ' + counted(jobs, "backup job") + " can't run without it.";

    confirm(this, {.title = "Delete “" + profile->displayName() + "”?", .message = message, .action = "Delete"},
            [this, profile] {
                m_app.remove(*profile);
                if (profile->id == m_editor->draft().profile.id)
                    edit(m_app.connections().empty() ? ConnectionProfile() : m_app.connections().front());
            });
}

} // namespace tovra
