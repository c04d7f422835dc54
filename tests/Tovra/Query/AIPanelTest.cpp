#include "Tovra/Query/AIPanel.h"

#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLView.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Query/AISettings.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/ScriptedProvider.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

namespace tovra::test {

namespace {

using Answer = ScriptedProvider::Answer;
using Kind = SQLAssistant::Task::Kind;

Answer replyWith(const QString &sql)
{
    return {"Here it is, from **one** table:\n```sql\n" + sql + "\n```\n- It reads `people` once.\n- Done."};
}

class AIPanelTest : public testing::Test
{
protected:
    AIPanelTest()
    {
        window.setStretchFactor(0, 1);
        showWindow(window, {760, 480});
        session.connectToServer();
        EXPECT_TRUE(eventually([&] { return session.catalog().table("people"); }));
    }

    void answerWith(std::vector<Answer> answers)
    {
        app.setAI(provider.emplace(std::move(answers)).config());
        m_chatsAwaited = 0;
    }
    /// Until the answer to a question sent since the last call is in. With a long script the statement at the caret
    /// may be read on a worker, and the question goes out only after the click.
    void awaitReply()
    {
        ASSERT_TRUE(eventually([&] { return provider->chats().size() > m_chatsAwaited && !document.ai().running(); }));
        m_chatsAwaited = provider->chats().size();
    }

    TestDatabase database{"CREATE TABLE people (id INT PRIMARY KEY, email VARCHAR(80) UNIQUE); "
                          "INSERT INTO people VALUES (1, 'private@example.com')"};
    std::optional<ScriptedProvider> provider;
    AppModel app;
    ConnectionSession session{database.profile()};
    QueryDocument &document = session.newQuery();
    QueryEditor *editor = new QueryEditor(document);
    AIPanel *panel = new AIPanel(app, document, *editor);
    Splitter window{Qt::Horizontal, {editor, panel}};

private:
    size_t m_chatsAwaited = 0;
};

TEST_F(AIPanelTest, RepairsAQueryAndLeavesTheEditorAloneUntilTold)
{
    answerWith({replyWith("SELECT mail FROM people"), replyWith("SELECT email\nFROM people\nLIMIT 10;")});
    document.setText("SELECT 1;");
    snapshot(&window, "ai-empty");
    fill(find(panel, "aiPrompt"), "all addresses\n");
    EXPECT_TRUE(shows(panel, "The server accepts this query, after 1 repair."));
    EXPECT_TRUE(shows(panel, "• It reads people once."));
    EXPECT_EQ(document.ai().validated(), true);
    EXPECT_EQ(document.text(), "SELECT 1;");
    snapshot(&window, "ai-answer");

    const QByteArray sent = provider->chats().at(1).body;
    EXPECT_THAT(sent, testing::AllOf(Has("all addresses"), Has("email"), Has("Unknown column")));
    EXPECT_THAT(sent, testing::Not(testing::AnyOf(Has("private@"), Has("SELECT 1;"))));

    click(panel, "Insert into Editor");
    EXPECT_EQ(document.text(), "SELECT 1;\n\nSELECT email\nFROM people\nLIMIT 10;");
    EXPECT_TRUE(editor->hasFocus());
}

TEST_F(AIPanelTest, ReplacesOnlyTheStatementThatWasAskedAbout)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT id FROM people;", "SELECT id FROM people;"},
        {"SELECT id FROM people -- why", "SELECT id FROM people -- why\n;"},
    };
    for (const auto &[reply, replacement] : cases) {
        answerWith({replyWith(reply)});
        document.setText("SELECT * FROM people p;\r\n-- mine\nSELECT * FROM people;\nDO 1");
        editor->setCaret(40);
        click(panel, "Optimize");
        awaitReply();
        snapshot(&window, "ai-optimize");
        click(panel, "Replace Query");
        EXPECT_EQ(document.text(), "SELECT * FROM people p;\r\n-- mine\n" + QString(replacement) + "\nDO 1");
    }
}

/// Replace is an edit of the statement alone, placed by offsets into the exact text: CR LFs and the soft breaks of a
/// long line before it move none of it, and Undo gives back the script as it was.
TEST_F(AIPanelTest, ReplacesInPlaceAfterLongLinesAndUndoes)
{
    const QString script = "SELECT '" + QString("word, ").repeated(3000) + "';\r\nSELECT * FROM people;\r\nDO 1";
    answerWith({replyWith("SELECT id FROM people")});
    document.setText(script);
    ASSERT_TRUE(eventually([&] { return !editor->isLoading(); }));
    editor->setCaret(script.indexOf("* FROM"));
    click(panel, "Optimize");
    awaitReply();
    click(panel, "Replace Query");
    EXPECT_EQ(document.text(), QString(script).replace("SELECT * FROM people;", "SELECT id FROM people;"));
    editor->undo();
    EXPECT_TRUE(eventually([&] { return !editor->isLoading() && document.text() == script; }));
}

/// A long script is searched for the statement again on a worker, unless the caret is still in it, and Replace then
/// takes the one that the caret is in or last after, as in a short script.
TEST_F(AIPanelTest, FindsTheStatementAskedAboutInALongScript)
{
    const QString asked = "SELECT * FROM people;", filler = QString("SELECT 2;\n").repeated(40'000);
    const QString script = asked + "\n" + filler + asked + "\n" + filler;
    const qsizetype second = asked.size() + 1 + filler.size();
    struct Case
    {
        qsizetype movedTo; ///< after the reply; -1 for nowhere
        bool showsAgain;   ///< before Replace is clicked
        qsizetype replaced;
    };
    const Case cases[] = {
        {-1, false, second},
        {second + asked.size() + 5, false, second},
        {second + asked.size() + 5, true, second},
        {asked.size() + 5, true, 0},
        {0, true, 0},
    };
    for (const auto &[movedTo, showsAgain, replaced] : cases) {
        answerWith({replyWith("SELECT id FROM people")});
        document.setText(script);
        ASSERT_TRUE(eventually([&] { return !editor->isLoading(); }));
        editor->setCaret(second + 3);
        click(panel, "Optimize");
        awaitReply();
        ASSERT_TRUE(shows(panel, "Replace Query"));
        if (movedTo >= 0)
            editor->setCaret(movedTo);
        if (showsAgain) {
            AIConfig config = provider->config();
            config.model += " again";
            app.setAI(config);
            // The answer shows again at once; a worker looks for the statement meanwhile, and Replace stays.
            EXPECT_TRUE(visibleText(panel).contains("Replace Query")) << movedTo;
            ASSERT_TRUE(shows(panel, "Replace Query"));
        }
        click(panel, "Replace Query");
        QString expected = script;
        expected.replace(replaced, asked.size(), "SELECT id FROM people;");
        EXPECT_TRUE(eventually([&] { return !editor->isLoading() && document.text() == expected; }))
            << movedTo << showsAgain;
    }

    // The reply goes in after the text, with a key typed meanwhile. On a slow machine the new text may already be
    // going in, and the editor takes no key then.
    const QString before = document.text();
    click(panel, "Insert into Editor");
    editor->setCaret(0);
    if (!editor->isLoading())
        type("x");
    // The key goes in only while the editor takes keys, which it may stop doing before the key arrives.
    const QString typed = editor->text().startsWith(u'x') ? "x" : "";
    EXPECT_TRUE(eventually(
        [&] { return !editor->isLoading() && document.text() == typed + before + "\n\nSELECT id FROM people"; }));
}

TEST_F(AIPanelTest, NeverRunsAWriteAndSendsNeitherPasswordsNorRows)
{
    answerWith({replyWith("DELETE FROM people")});
    panel->ask({Kind::fix, "CREATE USER a IDENTIFIED BY 'hunter2' x", "Syntax error near ''hunter2' x'"});
    EXPECT_TRUE(document.showAI());
    EXPECT_TRUE(shows(panel, "Not checked with the server"));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM people"), "1");
    EXPECT_THAT(provider->chats().at(0).body, testing::AllOf(Has("CREATE USER"), testing::Not(Has("hunter2"))));

    for (const QString sql : {"UPDATE people SET id = email", "UPDATE people SET id = email + 0",
                              "INSERT INTO people SELECT 2, email FROM people"}) {
        const QString error = errorOf([&] { database.run(sql); });
        ASSERT_THAT(error, Has("private@"));
        panel->ask({Kind::fix, sql, error});
        awaitReply();
        EXPECT_THAT(provider->chats().back().body,
                    testing::AllOf(Has(error.left(12).toUtf8()), testing::Not(Has("private@"))));
    }

    // A password behind a character set introducer, and a table's own password option.
    panel->ask({Kind::fix, "ALTER TABLE people PASSWORD = _latin1 'hunter2' x, COMMENT PASSWORD(N'hunter3')",
                "Syntax error near '_latin1 'hunter2' x, COMMENT PASSWORD(N'hunter3')'"});
    awaitReply();
    EXPECT_THAT(provider->chats().back().body,
                testing::AllOf(Has("ALTER TABLE people PASSWORD"), testing::Not(Has("hunter"))));
}

TEST_F(AIPanelTest, ShowsFailuresAndTriesAgain)
{
    answerWith({{.text = "overloaded", .status = 503}, replyWith("SELECT mail FROM people")});
    document.ai().setPrompt("mail");
    click(panel, "Ask");
    EXPECT_TRUE(shows(panel, "AI request failed (503): overloaded"));
    click(panel, "Try Again");
    EXPECT_TRUE(shows(panel, "Still failing after 3 attempts: Unknown column"));
    EXPECT_EQ(document.ai().validated(), false);
    snapshot(&window, "ai-failing");

    app.setAI({.enabled = false});
    panel->ask({Kind::explain, "SELECT 1"});
    EXPECT_TRUE(shows(panel, "Set up an AI provider"));
    EXPECT_EQ(provider->chats().size(), 4);
}

TEST_F(AIPanelTest, StopKeepsWhatHasStreamedInAndEndsAWaitForTheConnection)
{
    answerWith({{"Like this:\n```sql\nSELECT id FROM peo", Answer::Ending::stalled}, replyWith("SELECT 1")});
    panel->ask({Kind::generate, "ids"});
    ASSERT_TRUE(eventually([&] {
        const SQLView *code = findVisible<SQLView>(panel);
        return code && code->text() == "SELECT id FROM peo";
    }));
    snapshot(&window, "ai-streaming");
    click(panel, "Stop");
    EXPECT_TRUE(shows(panel, "Stopped."));
    EXPECT_THAT(visibleText(panel), testing::AllOf(Has("Like this:"), testing::Not(Has("Insert into Editor"))));

    Task busy = session.run(
        panel, {}, [](MySQLClient &client) { client.query("DO SLEEP(600)"); }, [](Outcome<>) {});
    panel->ask({Kind::generate, "one"});
    EXPECT_TRUE(shows(panel, "Checking it with the server"));
    click(panel, "Stop");
    EXPECT_TRUE(shows(panel, "Not checked with the server"));
    EXPECT_TRUE(busy.isRunning());
}

TEST(AISettingsTest, SavesEveryChangeListsModelsAndTestsWithTheTypedKey)
{
    const StoredAIKey none(AIProvider::groq, {});
    const ScriptedProvider provider({{.text = "bad key", .status = 401}, {"OK"}}, {"large", "small"});
    AppModel app;
    Surface window;
    showWindow(window, {960, 600});
    QPointer<Sheet> sheet = showAISettings(&window, app);
    EXPECT_FALSE(findVisible(sheet, "key"));
    snapshot(&window, "ai-settings-local");

    pick(find(sheet, "provider"), "Groq");
    EXPECT_EQ(AIConfig::load(), AIConfig{AIProvider::groq});
    fill(find(sheet, "baseURL"), provider.config(AIProvider::groq).baseURL);
    click(sheet, "Test Connection");
    EXPECT_TRUE(shows(sheet, AIError::missingKey(AIProvider::groq).message()));

    fill(find(sheet, "key"), " secret-key ");
    click(sheet, "List Models");
    ASSERT_TRUE(eventually([&] { return findVisible(sheet, "models"); }));
    pick(find(sheet, "models"), "small");
    click(sheet, "Test Connection");
    EXPECT_TRUE(shows(sheet, "(401): bad key"));
    click(sheet, "Test Connection");
    EXPECT_TRUE(shows(sheet, "Connected. small answered."));
    EXPECT_EQ(provider.chats().back().headers.value("authorization"), "Bearer secret-key");
    EXPECT_EQ(find<TextField>(sheet, "key")->text(), "");
    snapshot(&window, "ai-settings");

    click(sheet, "Use the AI assistant");
    EXPECT_EQ(AIConfig::load(),
              (AIConfig{AIProvider::groq, "small", provider.config(AIProvider::groq).baseURL, false}));
    EXPECT_EQ(filesContaining(TovraPaths::root(), "secret-key"), QStringList{});
    click(sheet, "Remove the key");
    EXPECT_TRUE(waitForBackgroundWork(std::chrono::seconds(60)));
    EXPECT_EQ(AIKeys::key(AIProvider::groq), std::nullopt);
}

} // namespace

} // namespace tovra::test
