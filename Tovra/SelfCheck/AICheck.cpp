#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AIAssistantState.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/AI/SQLAssistant.h"

namespace tovra::UITest {

AIConfig assistantConfig()
{
    AIConfig config{.provider = AIProvider::ollama, .model = "qwen2.5-coder:1.5b"};
    if (qEnvironmentVariableIsSet("TOVRA_UITEST_AI"))
        config.baseURL = qEnvironmentVariable("TOVRA_UITEST_AI");
    return config;
}

std::optional<int> aiPanel(AppModel &app)
{
    // The configuration is handed to the request and never stored.
    const AIConfig config = assistantConfig();
    const QString folder = beginScenario(app);
    const ConnectionProfile profile = app.connections().front();
    ConnectionSession &session = openedSession(app, profile);

    session.newQuery();
    QueryDocument *document = session.selectedQueryDoc();
    if (!document) {
        log("no query tab");
        return 1;
    }
    const QString request = "total revenue per customer email, highest first";
    document->setShowAI(true);
    AIAssistantState &assistant = document->ai();
    assistant.setPrompt(request);
    pause(0.8);
    assistant.run({.kind = SQLAssistant::Task::Kind::generate, .text = assistant.prompt()}, assistant.prompt(), session,
                  config);
    (void)drive::waitFor([&] { return !assistant.running() && !assistant.checking(); }, std::chrono::seconds(15));

    const std::optional<QString> sql = SQLAssistant::extractSQL(assistant.output());
    const std::optional<bool> validated = assistant.validated();
    log("ai validated=" + (validated ? "Optional(" + flag(*validated) + ')' : QString("nil"))
        + " error=" + assistant.error().value_or("-") + " sql=" + sql.value_or("-"));
    pause(0.5);
    Snapshots::capture("ai-1-answer", folder);

    if (sql)
        document->setText(*sql);
    pause(0.3);
    QWidget *window = requiredMainWindow();
    key(window, "⌘↩");
    awaitState([document] { return !document->runner().running(); });
    pause(1.5);
    Snapshots::capture("ai-2-ran", folder);

    emit AppEvents::shared().openSettings();
    pause(1.5);
    if (Sheet *settings = drive::topSheet()) {
        if (auto *pages = drive::findVisible<RowList>(settings);
            pages && drive::rowTitles(pages).contains("AI Assistant"))
            drive::clickRow(pages, "AI Assistant");
    }
    pause(1.0);
    Snapshots::capture("ai-3-settings", folder);
    return 0;
}

} // namespace tovra::UITest
