#include "Tovra/Library/LibraryActions.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Library/SaveQuerySheet.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/RecordList.h"

namespace tovra {

Popover *showQueryLibrary(QWidget *anchor, AppModel &app, QueryDocument &document,
                          std::function<void(const QString &)> run, std::optional<LibraryTab> opening)
{
    auto *popover = named(new Popover(anchor), "library", "Saved queries and history");
    const auto closing = [popover](auto action) {
        return [popover, action](const auto &...arguments) {
            popover->accept();
            action(arguments...);
        };
    };
    const LibraryActions actions{
        .insert = closing([&document](const QString &sql) { document.append(sql); }),
        .run = closing(std::move(run)),
        .openInNewTab = closing([&document](const Snippet &snippet) {
            document.session().newQuery(snippet.sql).setSaved(snippet.id, snippet.name);
        }),
        .saveCurrent = closing([anchor, &app, &document] { saveQuery(anchor, app, document); }),
    };
    auto *panel = new QueryLibraryPanel(app, document, actions, opening);
    Column{panel}.attachTo(popover);
    QObject::connect(&document, &QObject::destroyed, popover, &Popover::reject);
    // In a low window it gives way, so as not to cover its own button.
    const int room = anchor->window()->height() - anchor->mapTo(anchor->window(), anchor->rect().bottomLeft()).y() - 20;
    popover->setPreferredSize(480, std::clamp(int(room / Font::textScale()), 300, 540));
    popover->show();
    panel->setFocus();
    return popover;
}

void saveQuery(QWidget *owner, AppModel &app, QueryDocument &document)
{
    if (document.isBlank())
        return;
    // What is typed next goes into the sheet, so it opens at once.
    app.readSnippetsNow();
    const Snippet *stored = findByID(app.snippets(), document.savedID().value_or(QUuid()));
    Snippet snippet = stored ? *stored : Snippet();
    snippet.sql = document.text().trimmed();
    const auto save = [&app, document = QPointer(&document)](const Snippet &saved) {
        saveAndAnnounce(app, saved);
        if (document)
            document->setSaved(saved.id, saved.name);
    };
    const SaveQuerySheet::Request request{.snippet = snippet,
                                          .title = stored ? "Update saved query" : "Save query",
                                          .sessionProfile = document.session().profile(),
                                          .allowSaveAsNew = stored != nullptr};
    (new SaveQuerySheet(owner, app, request, save))->open();
}

void saveAndAnnounce(AppModel &app, const Snippet &snippet)
{
    const QString saved =
        "Saved “" + snippet.name + "”" + (snippet.folder.isEmpty() ? QString() : " in " + snippet.folder);
    app.saveSnippet(snippet, [&app, saved](bool written) {
        if (written)
            app.show(saved);
    });
}

} // namespace tovra
