#include "Tovra/Backups/RestoreView.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Store/Stores.h"
#include "bench/Benchmark.h"
#include "tests/support/Dumps.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

#include <QJsonArray>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace tovra;

namespace {

constexpr int databaseCount = 300;

/// 300 databases with a table each on the server, and the metadata of a dump of 300 others of which every
/// second one has a namesake there.
struct Scene
{
    Scene()
    {
        QStringList statements;
        QJsonArray dumped;
        QJsonObject tables;
        for (int i = 0; i < databaseCount; ++i) {
            const QString name = prefix + QString::number(i);
            onServer << name;
            statements << "CREATE DATABASE " + SQL::ident(name)
                       << "CREATE TABLE " + SQL::qualified(name, "t") + " (n INT)";
            const QString inDump = i % 2 ? name : prefix + "new_" + QString::number(i);
            dumped.append(inDump);
            tables[inDump] = QJsonObject{{"t", 10}, {"u", 20}};
        }
        for (const QString &statement : statements)
            server.run(statement);
        Files::writeAtomically(
            folder.filePath("@.json"),
            JSON::compact(
                QJsonObject{{"schemas", dumped}, {"serverVersion", "10.11.6-MariaDB"}, {"origin", "dumpSchemas"}}));
        Files::writeAtomically(folder.filePath("@.done.json"),
                               JSON::compact(QJsonObject{{"dataBytes", 1000}, {"tableDataBytes", tables}}));
    }

    ~Scene()
    {
        for (const QString &name : onServer)
            server.run("DROP DATABASE IF EXISTS " + SQL::ident(name));
    }

    const QString prefix = test::uniqueName("bench") + '_';
    test::TestDatabase server;
    QTemporaryDir folder;
    QStringList onServer;
};

const bench::Benchmark restorePlan("restore-plan", [] {
    const Scene scene;
    AppModel app;
    ConnectionProfile profile = test::sandboxProfile();
    app.save(profile);
    ConnectionSession session(profile);
    RestoreView view(app, session);
    test::showWindow(view, {1280, 800});
    const auto settled = [&] {
        return view.state().dump() && !view.state().isLoadingTargets() && !view.state().isChecking()
               && !view.state().isOpeningDump();
    };

    view.state().open({scene.folder.path()});
    const double waited = bench::longestStall([&] { return !settled(); }, std::chrono::seconds(60));
    if (view.state().targetSchemas().all.size() < size_t(databaseCount))
        throw Error("The target's databases weren't read.");

    // Each tick of a database, and each choice of what becomes of those that exist, redraws the page.
    auto *list = test::find<RowList>(&view, "dumpDatabases");
    QPixmap frame(view.size());
    const auto redraw = [&](const std::function<void()> &act) {
        return bench::milliseconds([&] {
            act();
            QCoreApplication::processEvents();
            view.render(&frame);
        });
    };
    // Finding the controls is the driver's work, not the screen's, so it happens before the clock runs.
    std::vector<double> ticks, choices;
    for (int i = 0; i < 21; ++i) {
        const QPoint row = test::rowPoint(list, view.state().dump()->schemas[i * 7]);
        ticks.push_back(redraw([&] { test::click(list, row); }));
        const auto conflict =
            std::array{RestoreConflict::merge, RestoreConflict::replace, RestoreConflict::skip}[i % 3];
        auto *choice = test::find<QRadioButton>(&view, "conflict." + rawValue(conflict));
        choices.push_back(redraw([&] { test::click(choice, QPoint(8, choice->height() / 2)); }));
    }

    // And each key typed into the name of a new database, for a dump of one of them.
    QTemporaryDir single;
    Files::writeAtomically(single.filePath("@.json"),
                           JSON::compact(QJsonObject{{"schemas", QJsonArray{scene.onServer[1]}}}));
    Files::writeAtomically(single.filePath("@.done.json"), "{}");
    view.state().open({single.path()});
    if (!test::eventually([&] { return settled() && view.state().dump()->schemas.size() == 1; }))
        throw Error("The dump of one database didn't load.");
    QWidget *field = test::find(&view, "newName");
    field->setFocus();
    std::vector<double> keys;
    for (const QChar key : QString("copy_of_the_shop"))
        keys.push_back(redraw([&] { test::type(key); }));

    bench::report("restore-plan-redraw", std::max({bench::median(ticks), bench::median(choices), bench::median(keys)}),
                  "ms", 16);
    bench::report("restore-plan-main-thread-wait", waited, "ms", 50);
});

// The restore page of a job with 1,000 and with 10,000 dumps on disk: the longest that the window waits from opening
// the page until it lists the latest of them.
const bench::Benchmark restoreRecent("restore-recent", [] {
    for (const int count : {1'000, 10'000}) {
        QTemporaryDir folder;
        const ConnectionProfile profile = test::sandboxProfile();
        const BackupJob job{
            .name = "Shop " + QString::number(count), .connectionID = profile.id, .destination = folder.path()};
        for (int dump = 0; dump < count; ++dump) {
            const QDateTime time = QDateTime(QDate(2020, 1, 1), QTime(2, 0)).addSecs(3600LL * dump);
            test::writeDumpMetadata(job.jobFolder() + '/' + DumpName{time}.text(),
                                    time.toString("yyyy-MM-dd hh:mm:ss"));
        }
        Stores::jobs().save({job});
        AppModel app;
        app.save(profile);
        ConnectionSession session(profile);
        std::unique_ptr<RestoreView> view;
        const double waited = bench::longestStall([&] {
            if (!view) {
                view = std::make_unique<RestoreView>(app, session);
                test::showWindow(*view, {1280, 800});
            }
            const auto *recent = test::findVisible<RowList>(view.get(), "recentBackups");
            return !recent || recent->count() == 0;
        });
        bench::report("restore-recent-" + QString::number(count), waited, "ms", 50);
    }
});

} // namespace
