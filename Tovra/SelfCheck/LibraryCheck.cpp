#include "Tovra/Kit/Surface.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Library/SaveQuerySheet.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Store/QueryLibrary.h"

#include <QVBoxLayout>

namespace tovra::UITest {

namespace {

Snippet seed(const QString &name, const QString &sql, const QString &folder,
             std::optional<QUuid> connection = std::nullopt)
{
    return {.name = name, .sql = sql, .folder = QueryLibrary::normalize(folder), .connectionID = connection};
}

/// A window of its own around the screen, as the workspace would host it.
std::unique_ptr<QWidget> hosted(QWidget *screen, int width, int height)
{
    auto window = std::make_unique<Surface>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (screen)
        layout->addWidget(screen);
    window->resize(width, height);
    window->show();
    window->activateWindow();
    return window;
}

} // namespace

std::optional<int> library(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();

    app.setSnippets({
        seed("Revenue by country", "SELECT country, SUM(total) FROM orders GROUP BY country;", "Reports/Monthly"),
        seed("Orders for customer", "SELECT * FROM orders WHERE customer_id = :customer_id;", "Reports"),
        seed("Daily signups", "SELECT DATE(created_at), COUNT(*) FROM users GROUP BY 1;", "Reports/Daily"),
        seed("Kill long queries", "SELECT * FROM information_schema.PROCESSLIST WHERE TIME > 60;", "Admin",
             session.profile().id),
        seed("Scratch", "SELECT NOW();", ""),
    });
    app.setSnippetFolders({"Archive"});

    session.newQuery("SELECT 1;");
    QueryDocument *document = session.selectedQueryDoc();
    if (!document) {
        log("no query tab");
        return 1;
    }
    const LibraryActions nothing{[](const QString &) {}, [](const QString &) {}, [](const Snippet &) {}, [] {}};
    const auto panel = hosted(new QueryLibraryPanel(app, *document, nothing), 480, 540);
    pause(1.0);
    Snapshots::capture("library", folder);

    const auto owner = hosted(nullptr, 460, 330);
    const SaveQuerySheet::Request request{.snippet = seed("", "SELECT * FROM orders WHERE id = :id;", ""),
                                          .title = "Save query",
                                          .sessionProfile = session.profile(),
                                          .allowSaveAsNew = false};
    (new SaveQuerySheet(owner.get(), app, request, [](const Snippet &) {}))->show();
    pause(1.0);
    Snapshots::capture("save", folder);

    log("folders: " + list(app.queryFolders()));
    return 0;
}

} // namespace tovra::UITest
