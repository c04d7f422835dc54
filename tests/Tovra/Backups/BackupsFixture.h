#pragma once

#include "Tovra/Backups/BackupsView.h"
#include "Tovra/Backups/JobCard.h"
#include "Tovra/Backups/JobEditor.h"
#include "Tovra/Model/JobEditorState.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/widgets/AppWindow.h"

#include <QTemporaryDir>

namespace tovra::test {

/// The real window on a database of its own, with the backups tab open. Schedules are installed by a stand-in for
/// the service manager, which refuses while the file "down" exists in its folder.
class BackupsFixture : public testing::Test
{
protected:
    BackupsFixture() { Settings::shared().set(Preferences::lastBackupFolder, folder.path()); }

    /// With TOVRA_SMALL set, for looking at snapshots, the window is the smallest and its text the largest.
    void launch()
    {
        const bool small = qEnvironmentVariableIsSet("TOVRA_SMALL");
        Settings::shared().set(Preferences::appTextScale, small ? 1.3 : 1.0);
        app.emplace(database.profile(), small ? QSize(960, 600) : QSize(1280, 800));
        openSection(BackupSection::backups);
        ASSERT_TRUE(eventually([&] { return model().shellStatus().state == AppModel::ShellStatus::State::ready; }));
    }

    AppModel &model() { return app->model(); }
    void openSection(BackupSection section)
    {
        HubSections sections = app->session().sections();
        sections.backup = section;
        app->session().setSections(sections);
        app->session().open({.kind = WorkspaceTab::Kind::backups}, true);
    }
    BackupsView *view() { return app->page<BackupsView>(); }

    /// A job saved as the model saves it, with its schedule.
    BackupJob addJob(const QString &name, Schedule schedule = {Schedule::Manual{}})
    {
        BackupJob job = test::backupJob(database, folder.path());
        job.name = name;
        job.schedule = std::move(schedule);
        return model().save(job);
    }
    BackupJob stored(const QUuid &id)
    {
        const auto found = std::ranges::find(model().jobs(), id, &BackupJob::id);
        if (found == model().jobs().end())
            throw Error("The job is gone.");
        return *found;
    }

    JobCard *card(const QString &name)
    {
        settle();
        for (JobCard *card : view()->findChildren<JobCard *>()) {
            if (card->isVisible() && card->job().name == name)
                return card;
        }
        throw Error("No card shows " + name);
    }
    void chooseAction(const QString &job, const QString &item)
    {
        click(find(card(job), "jobActions"));
        choose(openMenu(), {item});
    }
    QPointer<JobEditor> openEditor(const QString &job)
    {
        chooseAction(job, "Edit…");
        return dynamic_cast<JobEditor *>(awaitSheet().data());
    }
    void awaitIdle(const BackupJob &job)
    {
        ASSERT_TRUE(eventually([&] { return !model().operation(job) && model().lastRun(job); }));
    }
    QStringList completeDumps(const BackupJob &job)
    {
        QStringList names;
        for (const DumpInfo &dump : BackupCatalog::dumps(job.jobFolder())) {
            if (dump.complete)
                names << dump.location.name();
        }
        return names;
    }

    [[nodiscard]] testing::AssertionResult toasts(const QString &text)
    {
        if (eventually([&] { return app->toast().contains(text); }, std::chrono::seconds(20)))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "The toast is '" << app->toast() << "'.";
    }

    QTemporaryDir folder;
    FakeProgram systemctl{"systemctl", R"(! test -e "$here/down" || { echo "No user bus" >&2; exit 1; })"};
    TestDatabase database{"CREATE TABLE items (id INT PRIMARY KEY, name TEXT); INSERT INTO items VALUES (1, 'one');"
                          "CREATE TABLE notes (id INT PRIMARY KEY)"};
    std::optional<AppWindow> app;
};

} // namespace tovra::test
