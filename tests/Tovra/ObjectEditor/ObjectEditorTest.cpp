#include "Tovra/ObjectEditor/ObjectEditor.h"

#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Sidebar/Sidebar.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/ServerFlavor.h"
#include "tests/support/widgets/AppWindow.h"

namespace tovra::test {
namespace {

class ObjectEditing : public testing::Test
{
protected:
    ObjectEditing()
    {
        database.run("CREATE TABLE t (id INT, trail VARCHAR(20) NOT NULL DEFAULT '');"
                     "CREATE PROCEDURE p(IN n INT) SELECT n AS answer;"
                     "CREATE TRIGGER a BEFORE INSERT ON t FOR EACH ROW SET NEW.trail = CONCAT(NEW.trail, 'a');"
                     "CREATE TRIGGER b BEFORE INSERT ON t FOR EACH ROW SET NEW.trail = CONCAT(NEW.trail, 'b');"
                     "CREATE USER "
                     + other + " IDENTIFIED BY 'pw-2'; GRANT EXECUTE ON PROCEDURE "
                     + SQL::qualified(database.name(), "p") + " TO " + other);
        app = std::make_unique<AppWindow>(database.profile(), QSize{960, 600});
    }
    ~ObjectEditing() override
    {
        try {
            database.run("DROP USER IF EXISTS " + other);
        } catch (const Error &) {
        }
    }

    ObjectEditor *open(ObjectKind kind, const QString &name)
    {
        app->session().open(WorkspaceTab::object(kind, database.name(), name), true);
        auto *editor = app->page<ObjectEditor>();
        ObjectDocument &document = app->session().objectDoc(WorkspaceTab::object(kind, database.name(), name));
        EXPECT_TRUE(eventually([&] { return document.isLoaded(); }));
        return editor;
    }

    /// Types the text as the editor's whole text, and presses Apply.
    void apply(ObjectEditor *editor, const QString &text)
    {
        find<SQLEditor>(editor)->setText(text);
        click(editor, "apply");
    }

    QString other = SQL::literal(uniqueName("runner")) + "@'%'";
    TestDatabase database;
    std::unique_ptr<AppWindow> app;
};

TEST_F(ObjectEditing, AProcedureOfSeveralStatementsSavesAndKeepsAnotherAccountsExecute)
{
    ObjectEditor *editor = open(ObjectKind::procedure, "p");
    EXPECT_TRUE(shows(editor, "Procedure p"));
    // The sandbox is MariaDB, where a save under the same name replaces the procedure in place.
    ASSERT_TRUE(ServerFlavor::parse(app->session().serverVersion()).isMariaDB);
    EXPECT_THAT(find<Label>(editor, "saveNote")->text(), Has("Saved with CREATE OR REPLACE"));
    EXPECT_FALSE(button(editor, "apply")->isEnabled());
    apply(editor, "CREATE PROCEDURE p(IN n INT)\nBEGIN\n  DECLARE x INT DEFAULT n;\n  SET x = x * 3;\n"
                  "  SELECT x AS answer;\nEND");
    ASSERT_TRUE(eventually([&] { return app->toast() == "Saved procedure p"; }));
    // The definition is read back, in the server's own words.
    EXPECT_TRUE(eventually([&] { return !button(editor, "apply")->isEnabled(); }));
    EXPECT_THAT(find<SQLEditor>(editor)->text(), Has("DEFINER"));
    snapshot(app->window(), "object-editor");
    Settings::shared().set(Preferences::appTextScale, 1.3);
    EXPECT_THAT(cutLabels(app->window()), testing::IsEmpty());
    Settings::shared().set(Preferences::appTextScale, 1.0);

    ConnectionProfile profile = database.profile();
    profile.id = QUuid::createUuid();
    profile.user = SQL::unquoted(other.section('@', 0, 0));
    EXPECT_EQ(MySQLClient::connect(profile, "pw-2")->scalar("CALL " + SQL::qualified(database.name(), "p") + "(5)"),
              "15");
}

TEST_F(ObjectEditing, AKeyHandsTheDocumentNoCopyOfTheTextWhichItKeepsOnceTheEditorIsGone)
{
    const WorkspaceTab tab = WorkspaceTab::object(ObjectKind::procedure, database.name(), "p");
    ObjectEditor *editor = open(ObjectKind::procedure, "p");
    ObjectDocument &document = app->session().objectDoc(tab);
    const QString original = document.text();
    auto *text = find<SQLEditor>(editor);
    text->setFocus();
    press("⌘End");
    const GapText &held = text->textView().buffer().content();
    for (const auto &[key, isDirty] : {std::pair("x", true), {"Backspace", false}, {"y", true}, {"z", true}}) {
        QString(key).size() == 1 ? type(key) : press(key);
        // Were the text shared with the document, the next key would copy all of it.
        EXPECT_TRUE(held.isDetached()) << key;
        EXPECT_EQ(document.isDirty(), isDirty) << key;
    }
    EXPECT_EQ(document.text(), original + "yz");
    EXPECT_TRUE(find<QWidget>(editor, "edited")->isVisible());

    // Another view on the document ends first, and leaves it the text.
    {
        ObjectEditor other(app->model(), document);
        other.findChild<SQLEditor *>()->setText(original + "w");
        EXPECT_EQ(document.text(), original + "w");
    }
    EXPECT_EQ(document.text(), original + "w");
    click(editor, "revert");
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(text->text(), original);
}

TEST_F(ObjectEditing, BadTextOrADefinerItMayNotUseLeavesTheProcedureCallable)
{
    ObjectEditor *editor = open(ObjectKind::procedure, "p");
    ObjectDocument &document =
        app->session().objectDoc(WorkspaceTab::object(ObjectKind::procedure, database.name(), "p"));
    const std::pair<QString, const char *> cases[] = {
        {"SELECT 1", "no CREATE PROCEDURE"},
        {"-- nothing but a comment", "no CREATE PROCEDURE"},
        {"CREATE PROCEDURE p() BEGIN SELECT FROM; END", "SQL syntax"},
        {"CREATE PROCEDURE p() BEGIN SET undeclared = 1; END", "Unknown system variable"},
    };
    for (const auto &[text, message] : cases) {
        apply(editor, text);
        ASSERT_TRUE(eventually([&] { return !document.isSaving(); }));
        EXPECT_THAT(document.error().value_or(""), Has(message)) << text;
        EXPECT_TRUE(shows(editor, message));
        EXPECT_EQ(database.value("CALL p(7)"), "7") << text;
    }
    snapshot(app->window(), "object-editor-error");
    click(editor, "revert");
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(document.error(), std::nullopt) << "the refusal was of the text that is gone";
    EXPECT_THAT(visibleText(editor), testing::Not(Has("Unknown system variable")));
}

TEST(ObjectEditingAccount, ADefinerTheAccountMayNotUseIsRefusedAndTheProcedureStays)
{
    TestDatabase database;
    const QString name = uniqueName("editor");
    database.run("CREATE USER " + SQL::literal(name) + "@'%' IDENTIFIED BY 'pw-3'; GRANT ALL ON "
                 + SQL::ident(database.name()) + ".* TO " + SQL::literal(name) + "@'%'");
    ConnectionProfile profile = database.profile();
    profile.id = QUuid::createUuid();
    profile.user = name;
    Keychain::setPassword("pw-3", profile.id);
    MySQLClient::connect(profile)->query("CREATE PROCEDURE p(IN n INT) SELECT n AS answer");
    const QString sandboxAccount = database.value("SELECT CURRENT_USER()");
    {
        AppWindow app(profile, {960, 600});
        const WorkspaceTab tab = WorkspaceTab::object(ObjectKind::procedure, database.name(), "p");
        app.session().open(tab, true);
        ObjectDocument &document = app.session().objectDoc(tab);
        ASSERT_TRUE(eventually([&] { return document.isLoaded(); }));
        // The account may keep itself as the definer, but not name another.
        ASSERT_THAT(document.text(), Has("DEFINER="));
        const QString other = "DEFINER=" + SQL::ident(sandboxAccount.section('@', 0, 0)) + '@'
                              + SQL::ident(sandboxAccount.section('@', 1));
        QString text = document.text();
        text.replace(QRegularExpression("DEFINER=\\S+"), other).replace("SELECT n", "SELECT n + 1");
        find<SQLEditor>(app.page<ObjectEditor>())->setText(text);
        click(app.page<ObjectEditor>(), "apply");
        ASSERT_TRUE(eventually([&] { return !document.isSaving(); }));
        EXPECT_THAT(document.error().value_or(""), Has("SET USER"));
        EXPECT_EQ(database.value("CALL p(7)"), "7");
    }
    database.run("DROP USER " + SQL::literal(name) + "@'%'");
}

TEST_F(ObjectEditing, ATriggerKeepsItsPlaceAndANewObjectIsCreatedFromTheSidebar)
{
    ObjectEditor *editor = open(ObjectKind::trigger, "a");
    ObjectDocument &document =
        app->session().objectDoc(WorkspaceTab::object(ObjectKind::trigger, database.name(), "a"));
    apply(editor, QString(document.text()).replace("'a'", "'A'"));
    ASSERT_TRUE(eventually([&] { return app->toast() == "Saved trigger a"; }));
    database.run("INSERT INTO t (id) VALUES (1)");
    EXPECT_EQ(database.value("SELECT trail FROM t"), "Ab");

    click(find<Sidebar>(app->window()), "New");
    choose(openMenu(), {"New Function"});
    auto *created = app->page<ObjectEditor>();
    EXPECT_TRUE(shows(created, "New Function"));
    click(created, "apply");
    ASSERT_TRUE(eventually([&] { return app->toast() == "Saved function new_function"; }));
    EXPECT_EQ(database.value("SELECT new_function(4)"), "8");
    EXPECT_TRUE(shows(created, "Function new_function"));
    snapshot(app->window(), "object-editor-new");
}

TEST_F(ObjectEditing, DropAsksThenClosesTheTab)
{
    ObjectEditor *editor = open(ObjectKind::procedure, "p");
    click(editor, "drop");
    QPointer<Sheet> sheet = awaitSheet();
    EXPECT_TRUE(shows(sheet, "Drop procedure p?"));
    snapshot(app->window(), "object-editor-drop");
    click(sheet, "confirm");
    ASSERT_TRUE(eventually([&] { return app->toast() == "Dropped p"; }));
    EXPECT_FALSE(app->tabTitles().contains("p (procedure)"));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"),
              "0");
}

TEST_F(ObjectEditing, TheSidebarEditsViewsAndObjectsAndMakesNewOnes)
{
    database.run("CREATE VIEW v AS SELECT id FROM t");
    app->session().refreshCatalog();
    auto *list = find<RowList>(find(app->window(), "sidebar"), "objects");
    ASSERT_TRUE(eventually([&] { return rowTitles(list).contains("v"); }));
    choose(contextMenu(list, rowPoint(list, "v")), {"Edit View"});
    EXPECT_TRUE(app->session().selectedTab() == WorkspaceTab::object(ObjectKind::view, database.name(), "v"));
    EXPECT_TRUE(shows(app->page<ObjectEditor>(), "Saved with CREATE OR REPLACE VIEW."));

    choose(contextMenu(list, rowPoint(list, "p")), {"Edit"});
    EXPECT_TRUE(app->session().selectedTab() == WorkspaceTab::object(ObjectKind::procedure, database.name(), "p"));
    EXPECT_NE(app->session().previewTab(), app->session().selectedTab());

    click(find(app->window(), "sidebar"), "New");
    QMenu *menu = openMenu();
    EXPECT_THAT(menuTitles(menu),
                testing::IsSupersetOf({QString("New View"), QString("New Procedure"), QString("New Function"),
                                       QString("New Trigger"), QString("New Event")}));
    choose(menu, {"New View"});
    click(find(app->window(), "sidebar"), "New");
    choose(openMenu(), {"New View"});
    EXPECT_EQ(app->tabTitles().count("New view"), 2);
}

TEST(ObjectDocument, ANewObjectStartsOnTheFirstTableThatIsNeitherViewNorSequence)
{
    TestDatabase database("CREATE SEQUENCE a_seq; CREATE VIEW b_view AS SELECT 1 AS x; CREATE TABLE c_table (id INT)");
    AppWindow app(database.profile(), {960, 600});
    ASSERT_TRUE(eventually([&] { return !app.session().catalog().tables(database.name()).empty(); }));
    ObjectDocument &trigger = app.session().objectDoc(WorkspaceTab::newObject(ObjectKind::trigger));
    EXPECT_THAT(trigger.text(), Has("ON `c_table`"));
    EXPECT_TRUE(trigger.isDirty());
    EXPECT_TRUE(trigger.isLoaded());

    database.run("DROP TABLE c_table");
    app.session().refreshCatalog();
    ASSERT_TRUE(eventually([&] { return app.session().catalog().tables(database.name()).size() == 2; }));
    EXPECT_THAT(app.session().objectDoc(WorkspaceTab::newObject(ObjectKind::view)).text(), Has("FROM `my_table`"));
}

} // namespace
} // namespace tovra::test
