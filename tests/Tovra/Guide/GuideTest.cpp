#include "Tovra/Guide/GuideContent.h"
#include "Tovra/Guide/GuideView.h"
#include "Tovra/Kit/Keys.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Workspace/MenuBar.h"
#include "tests/support/widgets/AppWindow.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

GuideView *awaitGuide()
{
    GuideView *guide = nullptr;
    EXPECT_TRUE(eventually([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *shown = dynamic_cast<GuideView *>(window); shown && shown->isVisible())
                guide = shown;
        }
        return guide != nullptr;
    }));
    return guide;
}

QString tourStep(GuideView *guide)
{
    return find<Label>(guide, "tourStep")->text();
}

} // namespace

TEST(GuideContent, KeepsThePromisesThatTheGuideWindowReliesOn)
{
    const auto &sections = GuideContent::sections();
    EXPECT_EQ(sections.front().id, "connections");
    QSet<QString> ids;
    for (const GuideSection &section : sections) {
        EXPECT_TRUE(section.id != "tour" && section.id != "compare") << section.id.toStdString();
        ids.insert(section.id);
        QSet<QString> titles;
        for (const GuideFeature &feature : section.features) {
            titles.insert(feature.title);
            EXPECT_TRUE(section.id == "shortcuts" || !feature.detail.isEmpty()) << feature.title.toStdString();
        }
        EXPECT_EQ(titles.size(), qsizetype(section.features.size())) << section.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(GuideContent::section("privacy")->title, "Privacy & security");
    EXPECT_EQ(GuideContent::section("tour"), nullptr);
    EXPECT_EQ(GuideContent::section("shortcuts")->features.size(), 34U);

    const auto &tour = GuideContent::tour();
    ASSERT_EQ(tour.size(), size_t(GuideState::tourLength));
    for (size_t index = 0; index < tour.size(); ++index)
        EXPECT_EQ(tour[index].id, int(index));

    size_t rows = 0;
    for (const ComparisonGroup &group : GuideContent::comparison()) {
        for (const ComparisonRow &row : group.rows)
            EXPECT_EQ(row.others.size(), GuideContent::competitors().size()) << row.feature.toStdString();
        rows += group.rows.size();
    }
    EXPECT_EQ(rows, 31U);
    EXPECT_EQ(GuideContent::competitors().size(), 5U);
}

TEST(GuideContent, EveryKeyChipIsOneThatTheApplicationBinds)
{
    AppWindow app;
    QSet<QString> bound;
    for (QAction *action : app.window()->findChildren<QAction *>()) {
        for (const QKeySequence &keys : action->shortcuts())
            bound.insert(keys.toString());
    }
    // Keys that belong to a widget rather than to the menu bar.
    const QSet<QString> local{"⌘↩",  "⇧⌘↩", "⌘.", "⇧⌘S",   "⌘S",  "⌘J",  "⌘Z",
                              "⇧⌘Z", "↩",   "⇥",  "Space", "⌥⌘↓", "⌥⌘↑", "⌥⌘A"};
    for (const GuideSection &section : GuideContent::sections()) {
        for (const GuideFeature &feature : section.features) {
            if (!feature.shortcut)
                continue;
            for (QString chord : feature.shortcut->split("  ", Qt::SkipEmptyParts)) {
                chord = chord.remove("·").trimmed();
                if (chord.isEmpty() || local.contains(chord) || chord.contains(' ') || chord.contains('-')
                    || chord.contains("…") || chord == "double-click")
                    continue;
                // The chips spell "minus" as the typographic sign, the keyboard as a hyphen.
                const QList<QKeySequence> keys = keySequences(chord.replace("−", "-").toUtf8().constData());
                ASSERT_FALSE(keys.isEmpty()) << chord.toStdString();
                EXPECT_TRUE(bound.contains(keys.first().toString()))
                    << chord.toStdString() << " in " << feature.title.toStdString();
            }
        }
    }
}

TEST(Guide, TheTourShowsOnceOnAFreshDataFolderAndNeverAgainAfterItWasClosed)
{
    {
        AppWindow app({1280, 800}, true);
        GuideView *guide = awaitGuide();
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->shownPage(), "tour");
        EXPECT_EQ(tourStep(guide), "Step 1 of 6");
        EXPECT_TRUE(Settings::shared().get(GuideState::seen));
        snapshot(app.window(), "guide-tour");
        click(guide, "Done");
        // A first start goes on to ask for a connection.
        EXPECT_TRUE(eventually([] { return topSheet() && topSheet()->objectName() == "connectionManager"; }))
            << (topSheet() ? topSheet()->objectName().toStdString() : "no sheet");
    }
    AppWindow again({1280, 800}, true);
    settle();
    EXPECT_FALSE(findVisible<GuideView>(again.window()));
}

TEST(Guide, OpeningItFromTheMenuCountsAsSeenToo)
{
    AppWindow app;
    closeConnectionManager();
    Settings::shared().remove(GuideState::seen.name);
    choose(app.window(), {"Help", "Tovra vs. Other Apps"});
    GuideView *guide = awaitGuide();
    EXPECT_EQ(guide->shownPage(), "compare");
    EXPECT_TRUE(Settings::shared().get(GuideState::seen));
    EXPECT_TRUE(shows(guide, "Where the others are ahead"));
    snapshot(app.window(), "guide-comparison");
}

TEST(Guide, WalksTheTourAndKeepsItsStepWhileItStaysOpen)
{
    AppWindow app;
    closeConnectionManager();
    emit AppEvents::shared().openGuide("tour");
    GuideView *guide = awaitGuide();
    EXPECT_FALSE(button(guide, "back")->isEnabled());
    press("↩");
    press("↩");
    EXPECT_EQ(tourStep(guide), "Step 3 of 6");
    // The arrows walk the steps, and Return after them still goes on rather than closing the guide.
    const struct
    {
        const char *key;
        const char *step;
    } walk[] = {{"Right", "Step 4 of 6"}, {"Left", "Step 3 of 6"}, {"Left", "Step 2 of 6"},
                {"Right", "Step 3 of 6"}, {"↩", "Step 4 of 6"},    {"Left", "Step 3 of 6"}};
    for (const auto &[key, step] : walk) {
        press(key);
        ASSERT_TRUE(guide->isVisible()) << key;
        EXPECT_EQ(tourStep(guide), step) << key;
        EXPECT_NE(focused(), find(guide, "done")) << key;
    }
    click(guide, "Skip tour");
    EXPECT_EQ(guide->shownPage(), "connections");
    EXPECT_TRUE(shows(guide, "Connection manager"));
    clickRow(find<RowList>(guide, "guidePages"), "Quick tour");
    EXPECT_EQ(tourStep(guide), "Step 3 of 6");
    for (int step = 3; step < 6; ++step)
        click(guide, "Next");
    EXPECT_EQ(tourStep(guide), "Step 6 of 6");
    EXPECT_FALSE(findVisible(guide, "skip"));
    snapshot(app.window(), "guide-tour-last");
    press("↩");
    EXPECT_EQ(guide->shownPage(), "connections");

    // Shown again, it keeps the page but starts the tour afresh.
    click(guide, "Done");
    emit AppEvents::shared().openGuide("tour");
    guide = awaitGuide();
    EXPECT_EQ(tourStep(guide), "Step 1 of 6");
}

TEST(Guide, APageKeyThatNamesNoPageShowsTheTourWithNoRowSelected)
{
    AppWindow app;
    closeConnectionManager();
    const std::pair<QString, QString> cases[] = {
        {"privacy", "privacy"}, {"Tour", "tour"}, {"nothing", "tour"}, {"compare", "compare"}};
    for (const auto &[key, shown] : cases) {
        emit AppEvents::shared().openGuide(key);
        GuideView *guide = awaitGuide();
        EXPECT_EQ(guide->shownPage(), shown) << key.toStdString();
        auto *pages = find<RowList>(guide, "guidePages");
        const int current = pages->currentRow();
        if (key == "privacy") {
            EXPECT_EQ(pages->row(current).title, "Privacy & security");
        } else if (key != "compare") {
            EXPECT_EQ(current, -1) << key.toStdString();
        }
    }
    emit AppEvents::shared().openGuide("shortcuts");
    settle();
    snapshot(app.window(), "guide-shortcuts");
    emit AppEvents::shared().openGuide("query");
    settle();
    snapshot(app.window(), "guide-query");
}

TEST(Guide, TheRailOpensItAtThePageShownLast)
{
    TestDatabase db;
    AppWindow app(db.profile());
    emit AppEvents::shared().openGuide("backup");
    click(awaitGuide(), "Done");
    settle();
    click(find(app.window(), "guide"));
    GuideView *guide = awaitGuide();
    EXPECT_EQ(guide->shownPage(), "backup");
    click(guide, "Done");
    settle();
    click(find(find(app.window(), "rail"), "settings"));
    EXPECT_TRUE(eventually([] { return topSheet() && topSheet()->objectName() == "settings"; }));
    snapshot(app.window(), "rail-settings");
}

TEST(Guide, EveryPageFitsASmallWindowAtLargeText)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    TestDatabase db;
    AppWindow app(db.profile(), {960, 600});
    QStringList pages{"tour", "compare"};
    for (const GuideSection &section : GuideContent::sections())
        pages << section.id;
    for (const QString &page : pages) {
        emit AppEvents::shared().openGuide(page);
        GuideView *guide = awaitGuide();
        settle();
        auto *scroll = find<QScrollArea>(guide);
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << page.toStdString();
        if (page == "tour" || page == "compare" || page == "connections")
            snapshot(app.window(), "guide-small-" + page);
    }
}

TEST(Guide, TheKeysItNamesForTheConsoleAndTheBackupsOpenThem)
{
    TestDatabase db;
    AppWindow app(db.profile());
    press("⇧⌘L");
    ASSERT_TRUE(app.session().selectedTab());
    EXPECT_EQ(app.session().selectedTab()->kind, WorkspaceTab::Kind::server);
    EXPECT_EQ(app.session().sections().server, ServerSection::console);
    press("⇧⌘B");
    EXPECT_EQ(app.session().selectedTab()->kind, WorkspaceTab::Kind::backups);
}

TEST(Guide, ALongPageIsReadToItsEndByKeys)
{
    AppWindow app;
    closeConnectionManager();
    emit AppEvents::shared().openGuide("shortcuts");
    GuideView *guide = awaitGuide();
    auto *body = find<QScrollArea>(guide, "guideBody");
    QScrollBar *bar = body->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int step = 0; step < 12 && focused() != body; ++step)
        press("Tab");
    ASSERT_EQ(focused(), body);
    snapshot(app.window(), "guide-focus-body");
    for (int step = 0; step < 40 && bar->value() < bar->maximum(); ++step)
        press("PgDown");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(shows(guide, "Settings · Guide"));
}
