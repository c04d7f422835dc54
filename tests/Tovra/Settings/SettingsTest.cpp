#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/SettingsSearch.h"
#include "Tovra/Settings/AboutView.h"
#include "Tovra/Settings/AlertSettingsView.h"
#include "Tovra/Settings/SettingsWindow.h"
#include "TovraCore/Backup/AlertSettings.h"
#include "TovraCore/Base/BuildInfo.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

SettingsWindow *openSettings(AppWindow &app)
{
    closeConnectionManager();
    choose(app.window(), {"File", "Settings…"});
    return dynamic_cast<SettingsWindow *>(awaitSheet().data());
}

QString storedPage()
{
    return Settings::shared().get(SettingsSearch::chosenPage);
}

/// Empty while there is none.
QString testResult(const QWidget *settings)
{
    const Label *result = findVisible<Label>(settings, "testResult");
    return result ? result->text() : QString();
}

void search(SettingsWindow *settings, const QString &query)
{
    fill(find(settings, "search"), query);
    settle();
}

} // namespace

TEST(SettingsWindow, SearchListsTheMatchingPagesAndFollowsWithTheChoice)
{
    AppWindow app;
    SettingsWindow *settings = openSettings(app);
    ASSERT_TRUE(settings);
    auto *pages = find<RowList>(settings, "pages");
    EXPECT_EQ(settings->shownPage(), "Appearance");
    EXPECT_EQ(pages->currentRow(), 0);
    snapshot(app.window(), "settings-appearance");

    const std::pair<QString, QStringList> cases[] = {
        {"   ", {"Appearance", "Editor & Grid", "Safety", "MySQL Shell", "AI Assistant", "Alerts", "Storage"}},
        {" SAFE ", {"Safety"}},
        {"& g", {"Editor & Grid"}},
        {"backup", {"MySQL Shell"}},
        {"key model", {"AI Assistant"}},
        {"size tint", {"Appearance"}},
        {"colour", {"Appearance"}},
        {"color", {"Appearance"}},
        {"notif", {"Alerts"}},
        {"thresh", {"Safety"}},
    };
    for (const auto &[query, titles] : cases) {
        search(settings, query);
        EXPECT_THAT(rowTitles(pages), ElementsAreArray(titles)) << query.toStdString();
    }

    // The first match becomes the page, unless the one shown matches too.
    search(settings, "");
    clickRow(pages, "Appearance");
    search(settings, "rows");
    EXPECT_THAT(rowTitles(pages), ElementsAre("Editor & Grid", "Safety"));
    EXPECT_EQ(storedPage(), "Editor & Grid");
    EXPECT_EQ(settings->shownPage(), "Editor & Grid");
    clickRow(pages, "Safety");
    search(settings, "row");
    EXPECT_EQ(storedPage(), "Safety");

    // Nothing found changes nothing. (Typed, the first letters might find a page.)
    find<QLineEdit>(settings, "search")->setText("zzz");
    settle();
    EXPECT_TRUE(rowTitles(pages).isEmpty());
    EXPECT_EQ(storedPage(), "Safety");
    EXPECT_EQ(settings->shownPage(), "Safety");
    search(settings, "");
    EXPECT_EQ(rowTitles(pages).size(), 7);
    EXPECT_EQ(pages->currentRow(), 2);
}

TEST(SettingsWindow, OpensOnThePageShownLastAndOnAppearanceForAnUnknownOne)
{
    Settings::shared().set(SettingsSearch::chosenPage, "MySQL Shell");
    AppWindow app;
    SettingsWindow *settings = openSettings(app);
    EXPECT_EQ(settings->shownPage(), "MySQL Shell");
    press("Esc");
    settle();

    Settings::shared().set(SettingsSearch::chosenPage, "Editor");
    settings = openSettings(app);
    EXPECT_EQ(settings->shownPage(), "Appearance");
    auto *pages = find<RowList>(settings, "pages");
    EXPECT_EQ(pages->currentRow(), -1);
    clickRow(pages, "Storage");
    EXPECT_EQ(storedPage(), "Storage");
    EXPECT_TRUE(shows(settings, TovraPaths::root()));
    EXPECT_TRUE(shows(settings, nativeText("Show in Finder")));
    snapshot(app.window(), "settings-storage");
}

TEST(SettingsWindow, TabWalksEachPagesFieldsBeforeDone)
{
    AppWindow app;
    SettingsWindow *settings = openSettings(app);
    for (const SettingsSearch::Page &page : SettingsSearch::matching({})) {
        Settings::shared().set(SettingsSearch::chosenPage, page.title);
        settle();
        find(settings, "search")->setFocus(Qt::TabFocusReason);
        QStringList order;
        bool fieldAfterDone = false;
        for (int step = 0; step < 60 && (step == 0 || focused() != find(settings, "search")); ++step) {
            press("Tab");
            order << focused()->objectName();
            if (order.contains("done") && find(settings, "page")->isAncestorOf(focused()))
                fieldAfterDone = true;
        }
        EXPECT_TRUE(order.contains("done")) << page.title.toStdString() << ": " << order.join(", ").toStdString();
        EXPECT_FALSE(fieldAfterDone) << page.title.toStdString() << ": " << order.join(", ").toStdString();
    }
}

TEST(SettingsWindow, EverySettingReachesAnOpenQueryTabAndGridAtOnceAndSurvivesARestart)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b')");
    AppWindow app(db.profile());
    app.session().newQuery();
    app.model().activeQueryDoc()->setText("SELECT * FROM t");
    settle();
    press("⇧⌘↩");
    ASSERT_TRUE(eventually([&] { return findVisible<DataGrid>(app.window()) != nullptr; }));
    auto *grid = find<DataGrid>(app.window());
    auto *editor = find<SQLTextView>(app.window());
    const int rowHeight = grid->rowHeight(0);
    const double fontSize = editor->font().pointSizeF();

    SettingsWindow *settings = openSettings(app);
    clickRow(find<RowList>(settings, "pages"), "Editor & Grid");
    auto *size = find<QSpinBox>(settings, "fontSize");
    size->setFocus();
    press("Up");
    press("Up");
    pick(find(settings, "density"), "Comfortable");
    click(find(settings, "stripes"));
    snapshot(app.window(), "settings-editor");
    EXPECT_EQ(Settings::shared().get(Preferences::editorFontSize), 15);
    EXPECT_GT(editor->font().pointSizeF() + editor->font().pixelSize(), fontSize + 0.5);
    EXPECT_GT(grid->rowHeight(0), rowHeight);

    clickRow(find<RowList>(settings, "pages"), "Appearance");
    pick(find(settings, "appearance"), "True Black");
    pick(find(settings, "textSize"), "130%");
    click(find(settings, "tintWindow"));
    EXPECT_EQ(Palette::mode(), AppAppearance::black);
    EXPECT_DOUBLE_EQ(Font::textScale(), 1.3);
    snapshot(app.window(), "settings-appearance-black");

    app.restart();
    EXPECT_EQ(Settings::shared().get(Preferences::editorFontSize), 15);
    EXPECT_EQ(Settings::shared().get(Preferences::gridDensity), "Comfortable");
    EXPECT_FALSE(Settings::shared().get(Preferences::gridStripes));
    EXPECT_FALSE(Settings::shared().get(Preferences::tintWindowByEnvironment));
    EXPECT_EQ(Palette::mode(), AppAppearance::black);
    EXPECT_DOUBLE_EQ(Font::textScale(), 1.3);
    settings = openSettings(app);
    clickRow(find<RowList>(settings, "pages"), "Editor & Grid");
    EXPECT_EQ(find<QSpinBox>(settings, "fontSize")->value(), 15);
    EXPECT_EQ(find<QComboBox>(settings, "density")->currentText(), "Comfortable");
}

TEST(SettingsWindow, TheWriteThresholdStepsFinelyBelowAThousandAndStaysWithinItsBounds)
{
    AppWindow app;
    Settings::shared().set(SettingsSearch::chosenPage, "Safety");
    SettingsWindow *settings = openSettings(app);
    auto *threshold = find<QSpinBox>(settings, "bulkWriteThreshold");
    const struct
    {
        int from;
        const char *key;
        int to;
    } steps[] = {{500, "Up", 550}, {950, "Up", 1000}, {1000, "Up", 2000}, {1000, "Down", 10},
                 {10, "Down", 10}, {960, "Up", 1010}, {1010, "Up", 2010}, {1'000'000, "Up", 1'000'000}};
    threshold->setFocus();
    for (const auto &step : steps) {
        Settings::shared().set(Preferences::bulkWriteThreshold, step.from);
        press(step.key);
        EXPECT_EQ(Settings::shared().get(Preferences::bulkWriteThreshold), step.to) << step.from << step.key;
    }
    snapshot(app.window(), "settings-safety");
}

TEST(SettingsWindow, TheShellPageShowsWhereTheProgramWasFoundAndLooksAgainOnRequest)
{
    const FakeProgram shell("mysqlsh", "echo 'mysqlsh   Ver 9.9.9 for Linux'");
    std::optional<ScopedVariable> variable(std::in_place, "TOVRA_MYSQLSH", shell.path());
    AppWindow app;
    Settings::shared().set(SettingsSearch::chosenPage, "MySQL Shell");
    SettingsWindow *settings = openSettings(app);
    fill(find(settings, "mysqlshPath"), "/nowhere/mysqlsh");
    EXPECT_EQ(Settings::shared().get(MySQLShell::pathSetting), "/nowhere/mysqlsh");
    click(settings, "Check Again");
    EXPECT_TRUE(shows(settings, "Ver 9.9.9"));
    EXPECT_TRUE(shows(settings, QFileInfo(shell.path()).canonicalFilePath()));

    fill(find(settings, "mysqlshPath"), "");
    EXPECT_EQ(Settings::shared().get(MySQLShell::pathSetting), "");
    variable.emplace("TOVRA_MYSQLSH", "/nowhere/either");
    click(settings, "Check Again");
    EXPECT_TRUE(shows(settings, "mysqlshPath"));
    snapshot(app.window(), "settings-shell-missing");
}

TEST(AlertSettings, AWebhookGetsTheTestAlertAndAFailureShowsItsText)
{
    std::atomic<int> status = 200;
    const LoopbackHTTPServer hook([&](const auto &, auto &reply) { reply.send(status, "the channel is archived"); });
    AppWindow app;
    Settings::shared().set(SettingsSearch::chosenPage, "Alerts");
    SettingsWindow *settings = openSettings(app);
    auto *test = find<QAbstractButton>(settings, "sendTest");

    click(find(settings, "notification"));
    EXPECT_FALSE(AlertSettings::load().macNotification);
    EXPECT_FALSE(test->isEnabled());
    fill(find(settings, "webhookURL"), "   ");
    EXPECT_FALSE(test->isEnabled()) << "An address of blanks is no address.";

    fill(find(settings, "webhookURL"), "https://hooks.slack.com/services/T1/B2/c3");
    EXPECT_TRUE(shows(settings, "Slack incoming webhook"));
    fill(find(settings, "webhookURL"), hook.url() + "/alert");
    EXPECT_EQ(AlertSettings::load().webhookURL, hook.url() + "/alert");
    EXPECT_TRUE(shows(settings, "any HTTPS endpoint"));
    click(test);
    ASSERT_TRUE(eventually([&] { return testResult(settings) == "Sent"; })) << testResult(settings).toStdString();
    ASSERT_EQ(hook.requests().size(), 1U);
    const QJsonObject payload = QJsonDocument::fromJson(hook.requests()[0].body).object();
    EXPECT_EQ(payload["job"], "Test alert");
    EXPECT_EQ(payload["test"], true);
    EXPECT_EQ(payload["message"], "This is a test alert from Tovra.");
    snapshot(app.window(), "settings-alerts-sent");

    status = 500;
    click(test);
    EXPECT_TRUE(eventually([&] { return testResult(settings).contains("HTTP 500"); }));
    EXPECT_THAT(testResult(settings), Has("the channel is archived"));
    snapshot(app.window(), "settings-alerts-failed");

    // The page starts from the file each time it is shown.
    clickRow(find<RowList>(settings, "pages"), "Storage");
    AlertSettings changed = AlertSettings::load();
    changed.onSuccess = true;
    changed.save();
    clickRow(find<RowList>(settings, "pages"), "Alerts");
    EXPECT_TRUE(find<QCheckBox>(settings, "onSuccess")->isChecked());
    EXPECT_FALSE(findVisible<Label>(settings, "testResult"));
}

/// The longest failure the webhook's answer can give is read whole in the smallest window at the largest text.
TEST(AlertSettings, ALongFailureOfTheTestAlertIsShownWhole)
{
    const QString answer = "upstream connect error or disconnect/reset before headers. retried and the latest reset "
                           "reason: remote connection failure, transport failure reason: delayed connect error: 111 "
                           "while proxying the request to the channel";
    const LoopbackHTTPServer hook([&](const auto &, auto &reply) { reply.send(503, answer.toUtf8()); });
    Settings::shared().set(Preferences::appTextScale, 1.3);
    AppWindow app({960, 600});
    Settings::shared().set(SettingsSearch::chosenPage, "Alerts");
    SettingsWindow *settings = openSettings(app);
    fill(find(settings, "webhookURL"), hook.url() + "/alert");
    click(find(settings, "sendTest"));
    ASSERT_TRUE(eventually([&] { return testResult(settings).contains("HTTP 503"); }));
    snapshot(app.window(), "settings-alerts-failed-long");
    EXPECT_THAT(cutLabels(settings), ElementsAre());
}

TEST(AlertSettings, AFailedWriteShowsInPlaceAndKeepsTheEdit)
{
    QDir().mkpath(AlertSettings::path() + "/in-the-way");
    AppWindow app;
    Settings::shared().set(SettingsSearch::chosenPage, "Alerts");
    SettingsWindow *settings = openSettings(app);
    click(find(settings, "onSuccess"));
    EXPECT_TRUE(find<QCheckBox>(settings, "onSuccess")->isChecked());
    EXPECT_THAT(find<Label>(settings, "saveError")->text(), Has("Couldn't save the alert settings"));
    snapshot(app.window(), "settings-alerts-unsaved");
}

TEST(AlertSettings, ADamagedFileIsShownAndSetAsideByTheNextChange)
{
    TovraPaths::ensure();
    Files::writeAtomically(AlertSettings::path(), R"({"webhookURL": "https://example.com/hook", "onSuccess": )");
    AppWindow app;
    Settings::shared().set(SettingsSearch::chosenPage, "Alerts");
    SettingsWindow *settings = openSettings(app);
    const Label *problem = findVisible<Label>(settings, "saveError");
    ASSERT_TRUE(problem) << "The page passes over the damaged file in silence.";
    EXPECT_THAT(problem->text(), testing::AllOf(Has("The alert settings could not be read"),
                                                Has(AlertSettings::path() + " can't be read: ")));
    snapshot(app.window(), "settings-alerts-damaged");

    click(find(settings, "onSuccess"));
    EXPECT_FALSE(findVisible<Label>(settings, "saveError"));
    EXPECT_TRUE(AlertSettings::loadExisting().onSuccess);
    const QStringList aside = QDir(TovraPaths::root()).entryList({"alerts.json.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_THAT(Files::read(TovraPaths::child(aside[0])), Has("\"onSuccess\": "));
}

TEST(About, CopiesFourLinesWithTheBuildOptionsAndTheModelsState)
{
    AppWindow app;
    closeConnectionManager();
    choose(app.window(), {"Help", "About Tovra"});
    auto *about = dynamic_cast<AboutView *>(awaitSheet().data());
    ASSERT_TRUE(about);
    EXPECT_TRUE(shows(about, "Version " + BuildInfo::version() + " (" + BuildInfo::build() + ")"));
    EXPECT_EQ(findVisible(about, "maker") != nullptr, !BuildInfo::maker().isEmpty());
    EXPECT_EQ(findVisible(about, "website") != nullptr, !BuildInfo::downloadURL().isEmpty());
    snapshot(app.window(), "about");

    ASSERT_TRUE(eventually([&] { return app.model().shellStatus().state != AppModel::ShellStatus::State::checking; }));
    if (app.model().shellStatus().state == AppModel::ShellStatus::State::missing) {
        EXPECT_EQ(find<Button>(about, "shellDownload")->toolTip(), plainToolTip(shellDownloadAddress()));
    }
    click(about, "Copy System Info");
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Tovra " + BuildInfo::version() + " (build " + BuildInfo::build()));
    EXPECT_EQ(lines[0].contains(", built "), BuildInfo::date().has_value());
    EXPECT_TRUE(lines[1].contains(" · "));
    EXPECT_TRUE(lines[2].startsWith("MySQL Shell: "));
    EXPECT_TRUE(lines[3].startsWith("AI: "));
    auto *copy = find<Button>(about, "copySystemInfo");
    EXPECT_EQ(copy->title(), "Copied");
    EXPECT_TRUE(eventually([&] { return copy->title() == "Copy System Info"; }));

    click(about, "Tovra Guide & comparison");
    EXPECT_TRUE(eventually([&] { return topSheet() && topSheet()->objectName() == "guide"; }));
}

TEST(SettingsWindow, EveryPageFitsASmallWindowAtLargeText)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    TestDatabase db;
    AppWindow app(db.profile(), {960, 600});
    SettingsWindow *settings = openSettings(app);
    auto *scroll = find<QScrollArea>(settings);
    for (const SettingsSearch::Page &page : SettingsSearch::pages()) {
        clickRow(find<RowList>(settings, "pages"), page.title);
        settle();
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << page.title.toStdString();
        snapshot(app.window(), "settings-small-" + QString(page.symbol).replace('.', '-'));
    }
}
