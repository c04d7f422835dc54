#include "Tovra/Model/AppModel.h"

#include "Tovra/Model/QueryRunner.h"
#include "TovraCore/Backup/Scheduler.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/ScheduledAgent.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>

#include <thread>

using namespace tovra;
using namespace tovra::test;

namespace {

ConnectionSession &opened(AppModel &model, const ConnectionProfile &profile)
{
    model.open(profile);
    ConnectionSession &session = *model.activeSession();
    EXPECT_TRUE(eventually([&] { return session.state() != ConnectionSession::State::connecting; }));
    return session;
}

} // namespace

TEST(AppModel, ASavedPasswordIsUsedAtOnceAndAFixedOneReconnects)
{
    TestDatabase db;
    AppModel model;
    model.save(db.profile(), "wrong");
    ConnectionSession &session = opened(model, db.profile());
    EXPECT_THAT(session.failure(), Has("Access denied"));

    int endpointChanges = 0;
    QObject::connect(&session, &ConnectionSession::endpointChanged, [&] { ++endpointChanges; });
    model.save(db.profile(), sandboxVariable("TOVRA_TEST_PASSWORD"));
    EXPECT_TRUE(eventually([&] { return session.state() == ConnectionSession::State::connected; }));
    EXPECT_EQ(endpointChanges, 0);
    EXPECT_EQ(AppModel().activeConnectionID(), db.profile().id);

    ConnectionProfile moved = db.profile();
    moved.host = "localhost";
    model.save(moved);
    EXPECT_EQ(endpointChanges, 1);
}

TEST(AppModel, DeletingAProfileEndsItsSessionAndRemovesItsSecret)
{
    TestDatabase db;
    AppModel model;
    model.save(db.profile());
    const QPointer session(&opened(model, db.profile()));
    model.touchLiveTab(model.openTabs().at(0).key());

    model.remove(db.profile());
    EXPECT_EQ(model.activeSession(), nullptr);
    EXPECT_TRUE(model.liveTabs().empty());
    EXPECT_TRUE(Stores::connections().load().empty());
    EXPECT_TRUE(eventually(
        [&] { return !session && !Keychain::accounts(Keychain::mysqlService).contains(uuidText(db.profile().id)); }));
}

TEST(AppModel, TabCommandsSpanConnectionsAndAnEditorCommandIsTakenOnce)
{
    TestDatabase first, second;
    AppModel model;
    model.save(first.profile());
    model.save(second.profile());
    opened(model, second.profile()).newQuery();
    opened(model, first.profile());

    model.selectTabByOffset(-1);
    EXPECT_EQ(model.activeConnectionID(), second.profile().id);
    EXPECT_EQ(model.activeQueryDoc()->title(), "Query 2");
    model.selectTabByNumber(4);
    model.selectTabByOffset(1);
    EXPECT_EQ(model.activeConnectionID(), first.profile().id);

    model.runAllOrOpenEditor();
    EXPECT_EQ(model.activeQueryDoc()->takeEditorCommand(), EditorCommand::runAll);
    EXPECT_EQ(model.activeQueryDoc()->takeEditorCommand(), std::nullopt);
}

TEST(AppModel, SaysSchemaRefreshedOnlyWhenItWas)
{
    TestDatabase db;
    AppModel model;
    model.save(db.profile());
    opened(model, db.profile());
    model.reloadCurrent();
    EXPECT_TRUE(eventually([&] { return model.toast() == AppModel::Toast{"Schema refreshed"}; }));

    model.save(db.profile(), "wrong");
    model.dismissToast();
    model.reloadCurrent();
    ASSERT_TRUE(eventually([&] { return model.toast().has_value(); }));
    EXPECT_THAT(model.toast()->message, Has("Couldn't refresh the schema: "));
}

TEST(AppModel, AFailedWriteShowsAnErrorAndKeepsTheValue)
{
    AppModel model;
    QDir(TovraPaths::scripts()).removeRecursively();
    Files::writeAtomically(TovraPaths::scripts(), "a file where a folder belongs");
    const ConnectionProfile profile;

    model.save(profile);
    model.setEnabled(profile, false);
    EXPECT_TRUE(model.toast()->isError);
    EXPECT_THAT(model.toast()->message, Has("Couldn't save the connections: "));
    EXPECT_FALSE(model.connection(profile.id)->enabled);

    std::optional<bool> written;
    model.setSnippets({Snippet{.name = "kept"}}, [&](bool wrote) { written = wrote; });
    EXPECT_EQ(model.snippets().at(0).name, "kept");
    ASSERT_TRUE(eventually([&] { return written.has_value(); }));
    EXPECT_FALSE(*written);
    EXPECT_THAT(model.toast()->message, Has("Couldn't save the saved queries: "));
    EXPECT_EQ(model.snippets().at(0).name, "kept");
}

/// The saved queries are read only once something asks; what is saved before they arrive goes in beside them, and
/// quitting right after many quick saves keeps the last of each, each caller hearing that it was written.
TEST(AppModel, ReadsTheSavedQueriesWhenAskedAndKeepsEverySaveWhenQuitting)
{
    const Snippet kept{.name = "Kept", .sql = "SELECT 1", .folder = "Reports"};
    Snippet::store().save({kept});
    Snippet::folderStore().save({"Archive"});
    {
        AppModel model;
        int arrivals = 0;
        QObject::connect(&model, &AppModel::snippetsChanged, [&] { ++arrivals; });
        QCoreApplication::processEvents();
        EXPECT_EQ(arrivals, 0);
        EXPECT_FALSE(model.hasSnippets());

        Snippet edited{.name = "Edited", .sql = "SELECT 0"};
        int written = 0;
        for (int i = 1; i <= 200; ++i) {
            edited.sql = QString("SELECT %1").arg(i);
            model.saveSnippet(edited, [&](bool wrote) { written += wrote; });
        }
        EXPECT_TRUE(model.snippets().empty());
        ASSERT_TRUE(eventually([&] { return model.hasSnippets(); }));
        EXPECT_EQ(model.queryFolders(), (QStringList{"Archive", "Reports"}));
        EXPECT_TRUE(model.shutDown());
        EXPECT_TRUE(eventually([&] { return written == 200; })) << written;
    }
    const std::vector<Snippet> stored = Snippet::store().load();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(0), kept);
    EXPECT_EQ(stored.at(1).sql, "SELECT 200");
    EXPECT_EQ(Snippet::folderStore().load(), std::vector<QString>{"Archive"});

    // A whole list given before they arrive is what they are.
    AppModel model;
    model.setSnippets({{.name = "Only"}});
    EXPECT_TRUE(model.snippetFolders().empty());
    ASSERT_TRUE(eventually([&] { return model.hasSnippets(); }));
    ASSERT_EQ(model.snippets().size(), 1u);
    EXPECT_EQ(model.snippets().at(0).name, "Only");
    EXPECT_EQ(model.snippetFolders(), QStringList{"Archive"});
}

TEST(AppModel, DeletingAProjectKeepsItsProfiles)
{
    AppModel model;
    const ConnectionProject project = model.addProject("  ");
    EXPECT_EQ(project.name, "New Project");
    model.save(ConnectionProfile{.projectID = project.id});

    model.deleteProject(project);
    EXPECT_EQ(Stores::connections().load().at(0).projectID, std::nullopt);
    EXPECT_TRUE(AppModel().projects().empty());
}

TEST(AppModel, OldFavouritesBecomeSavedQueries)
{
    QueryHistory::save({{.sql = "SELECT 1", .favoriteName = "One"}, {.sql = "SELECT 2"}});
    AppModel model;
    ASSERT_TRUE(eventually([] { return QueryHistory::load().at(0).favoriteName == std::nullopt; }));
    EXPECT_EQ(Snippet::store().load().at(0).name, "One");
    EXPECT_EQ(model.queryHistory().size(), 2u);
}

TEST(AppModel, RunsABackupOnceIntoAFolderOfItsOwn)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1)");
    AppModel model;
    model.save(db.profile());
    BackupJob job{.name = "Shop",
                  .connectionID = db.profile().id,
                  .scope = {BackupScope::Schemas{{db.name()}}},
                  .destination = TovraPaths::child("backups")};
    EXPECT_EQ(model.save(job).name, "Shop");
    EXPECT_EQ(model.save(job).name, "Shop");
    job.id = QUuid::createUuid();
    job.name = "shop!";
    job = model.save(job);
    EXPECT_EQ(job.name, "shop! 2");

    model.runBackup(job);
    model.runBackup(job);
    ASSERT_EQ(model.operations().size(), 1u);
    ASSERT_TRUE(eventually([&] { return model.lastRun(job).has_value(); }));
    EXPECT_EQ(model.lastRun(job)->status, RunRecord::Status::succeeded) << model.lastRun(job)->message.value_or("");
    EXPECT_THAT(model.lastRun(job)->path, Has("/shop-2/"));
    EXPECT_EQ(model.operations().front()->progress().fraction, 1.0);
}

TEST(AppModel, QuittingRightAfterManyQuickRunsKeepsEveryRun)
{
    // A full history makes each save slow, so the runs come faster than the file could be rewritten for each.
    QueryHistory::Entries full;
    for (int i = 0; i < QueryHistory::limit; ++i)
        full.push_back({.sql = QString("SELECT %1 FROM earlier").arg(i)});
    // As a change of its own each, and as the runs of a query tab.
    const std::function<void(AppModel &, int)> ways[] = {
        [](AppModel &model, int i) {
            model.editQueryHistory([i](QueryHistory::Entries &history) {
                history = QueryHistory::adding({.sql = QString("SELECT %1").arg(i)}, std::move(history));
            });
        },
        [](AppModel &model, int i) { model.recordQueryRun({{.sql = QString("SELECT %1").arg(i)}}); },
    };
    for (const auto &run : ways) {
        QueryHistory::save(full);
        AppModel model;
        ASSERT_TRUE(eventually([&] { return model.queryHistory().size() == full.size(); }));

        constexpr int runs = 1000;
        for (int i = 0; i < runs; ++i)
            run(model, i);
        EXPECT_TRUE(model.shutDown());

        const QueryHistory::Entries kept = QueryHistory::load();
        ASSERT_EQ(kept.size(), full.size());
        for (int i = 0; i < runs; ++i)
            EXPECT_EQ(kept.at(runs - 1 - i).sql, QString("SELECT %1").arg(i));
    }
}

TEST(AppModel, ReadsTheHistoryOnlyOnceSomethingShowsIt)
{
    QueryHistory::save({{.sql = "SELECT 1"}, {.sql = "SELECT 2"}});
    AppModel model;
    int arrivals = 0;
    QObject::connect(&model, &AppModel::queryHistoryChanged, [&] { ++arrivals; });
    model.recordQueryRun({{.sql = "SELECT 3"}});
    ASSERT_TRUE(eventually([] { return QueryHistory::load().size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(arrivals, 0);
    EXPECT_FALSE(model.hasQueryHistory());

    EXPECT_TRUE(model.queryHistory().empty());
    ASSERT_TRUE(eventually([&] { return model.hasQueryHistory(); }));
    EXPECT_EQ(model.queryHistory().size(), 3u);
    model.recordQueryRun({{.sql = "SELECT 4"}});
    ASSERT_TRUE(eventually([&] { return model.queryHistory().size() == 4; }));
    EXPECT_EQ(arrivals, 2);
}

/// Runs that wait together go in together, but a change queued between them applies between them.
TEST(AppModel, RunsAndChangesQueuedTogetherKeepTheirOrder)
{
    AppModel model;
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        model.recordQueryRun({{.sql = "SELECT " + QString::number(i)}, {.sql = "SELECT 'after'"}});
        expected.prepend("SELECT " + QString::number(i));
        if (i % 10 == 9) {
            model.editQueryHistory([](QueryHistory::Entries &history) { history.erase(history.begin() + 1); });
            expected.removeFirst();
        }
    }
    expected.prepend("SELECT 'after'");
    EXPECT_TRUE(model.shutDown());

    QStringList kept;
    for (const QueryHistoryEntry &entry : QueryHistory::load())
        kept << entry.sql;
    EXPECT_EQ(kept, expected);
}

TEST(AppModel, TwoSessionsRunningSideBySideKeepEveryRunOfBothWhenQuitting)
{
    TestDatabase db;
    AppModel model;
    ConnectionProfile second = db.profile();
    second.id = QUuid::createUuid();
    second.name = "Second";
    model.save(db.profile(), sandboxVariable("TOVRA_TEST_PASSWORD"));
    model.save(second, sandboxVariable("TOVRA_TEST_PASSWORD"));
    std::vector<QueryRunner *> runners;
    for (const ConnectionProfile &profile : {db.profile(), second}) {
        ConnectionSession &session = opened(model, profile);
        ASSERT_EQ(session.state(), ConnectionSession::State::connected) << session.failure();
        runners.push_back(&session.newQuery().runner());
    }

    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        for (size_t which = 0; which < runners.size(); ++which) {
            ASSERT_TRUE(eventually([&] { return !runners[which]->running(); }));
            runners[which]->request(QString("SELECT %1; SELECT 'again %1'").arg(round * 2 + int(which)));
        }
    }
    ASSERT_TRUE(eventually([&] { return std::ranges::none_of(runners, &QueryRunner::running); }));
    EXPECT_TRUE(model.shutDown());

    // Each session's runs in the order it ran them; the two sessions' runs interleave as their servers answered.
    std::map<QUuid, QStringList> bySession;
    for (const QueryHistoryEntry &entry : QueryHistory::load() | std::views::reverse)
        bySession[entry.connectionID].append(entry.sql);
    for (size_t which = 0; which < runners.size(); ++which) {
        QStringList expected;
        for (int round = 0; round < rounds; ++round) {
            const QString n = QString::number(round * 2 + int(which));
            expected << "SELECT " + n << "SELECT 'again " + n + "'";
        }
        EXPECT_EQ(bySession[which ? second.id : db.profile().id], expected);
    }
}

TEST(AppModel, AsksMySQLShellOnlyOnceAScreenNeedsIt)
{
    const FakeShell shell(R"(echo "mysqlsh   Ver 8.4.0 for Linux")");
    AppModel model;
    // Time for a check that started with the model to have run the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(shell.calls().isEmpty());

    EXPECT_EQ(model.shellStatus().state, AppModel::ShellStatus::State::checking);
    EXPECT_TRUE(eventually([&] { return model.shellStatus().state == AppModel::ShellStatus::State::ready; }));
    EXPECT_FALSE(shell.calls().isEmpty());
}

/// A schedule waits for the service manager, which can be slow: quitting right after many quick changes leaves
/// installed what each job's last change asked for, and each caller hears how the change it asked for went.
TEST(AppModel, QuittingRightAfterManyQuickScheduleChangesLeavesTheLastOfEachInstalled)
{
    QTemporaryDir configuration;
    const ScopedVariable configurationHome("XDG_CONFIG_HOME", configuration.path());
    const FakeProgram systemctl("systemctl", "sleep 0.05");
    BackupJob paused{.name = "Paused", .schedule = {Schedule::Daily{1, 0}}};
    BackupJob moved{.name = "Moved", .schedule = {Schedule::Daily{1, 0}}};
    const auto timer = [](const BackupJob &job) { return Agents::folder() + '/' + Scheduler::label(job) + ".timer"; };
    {
        AppModel model;
        paused = model.save(paused);
        moved = model.save(moved);
        int heard = 0;
        constexpr int changes = 20;
        for (int i = 1; i <= changes; ++i) {
            paused.enabled = i % 2 == 1;
            model.save(paused, [&](bool) { ++heard; });
            moved.schedule = {Schedule::Daily{i, 30}};
            model.save(moved, [&](bool) { ++heard; });
        }
        EXPECT_TRUE(model.shutDown());
        EXPECT_FALSE(QFile::exists(timer(paused)));
        ASSERT_TRUE(QFile::exists(timer(moved)));
        EXPECT_THAT(QString::fromUtf8(Files::read(timer(moved))), Has("OnCalendar=*-*-* 20:30:00"));
        EXPECT_TRUE(eventually([&] { return heard == 2 * changes; })) << heard;
    }
    const std::vector<BackupJob> jobs = Stores::jobs().load();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs.at(0).enabled);

    // A schedule that can't be installed leaves its job paused, which is what is installed, also when quitting at once.
    const FakeProgram refusing("systemctl", "exit 1");
    {
        AppModel model;
        moved.schedule = {Schedule::Daily{3, 0}};
        model.save(moved);
        EXPECT_TRUE(model.shutDown());
    }
    EXPECT_FALSE(QFile::exists(timer(moved)));
    EXPECT_FALSE(Stores::jobs().load().at(1).enabled);
}

/// A secret goes to the keyring in the background; quitting right after many keeps every one.
TEST(AppModel, QuittingRightAfterManySecretsKeepsEveryOneInTheKeyring)
{
    sandboxVariable("TOVRA_TEST_PORT");
    const QString service = "test." + uuidText(QUuid::createUuid());
    constexpr int secrets = 250;
    {
        AppModel model;
        for (int i = 0; i < secrets; ++i)
            model.storeSecret("secret " + QString::number(i), service, QString::number(i));
        EXPECT_TRUE(model.shutDown());
    }
    // Asked outside this process, which knows them all. They are stored in order, so the last stands for the rest.
    for (const int i : {0, secrets / 2, secrets - 1}) {
        const QStringList lookup{"lookup", "service", service, "account", QString::number(i)};
        EXPECT_EQ(runProcess({"secret-tool", lookup}).output, "secret " + QByteArray::number(i)) << i;
    }
    for (int i = 0; i < secrets; ++i)
        Keychain::remove(service, QString::number(i));
}
