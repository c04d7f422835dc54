#include "Tovra/Library/LibraryActions.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Library/SaveQuerySheet.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/RecordList.h"

namespace tovra {

namespace {

/// A query up to this long is taken from the editor at once.
constexpr qsizetype savesAtOnce = 256 * 1024;

} // namespace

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
    const bool isLong = document.textHead(savesAtOnce + 1).size() > savesAtOnce;
    snippet.sql = isLong ? document.textHead(savesAtOnce) : document.text().trimmed();
    // A long query keeps a copy of its own, made between events of the text as it is now: one that shared the
    // editor's text would have the next key copy all of it. The sheet shows its start meanwhile, and a save chosen
    // before the copy is in waits for it.
    struct LongText
    {
        std::optional<QString> sql;
        std::optional<Snippet> chosen;
    };
    const auto pending = std::make_shared<LongText>();
    const auto save = [&app, document = QPointer(&document), pending, isLong](Snippet saved) {
        if (isLong && !pending->sql)
            return void(pending->chosen = std::move(saved));
        if (isLong)
            saved.sql = *pending->sql;
        saveAndAnnounce(app, saved);
        if (document)
            document->setSaved(saved.id, saved.name);
    };
    const SaveQuerySheet::Request request{.snippet = snippet,
                                          .title = stored ? "Update saved query" : "Save query",
                                          .sessionProfile = document.session().profile(),
                                          .allowSaveAsNew = stored != nullptr};
    const QPointer sheet = new SaveQuerySheet(owner, app, request, save);
    sheet->open();
    if (!isLong)
        return;
    // The copy is the save's even when the tab closes before it is in.
    auto *copying = new QObject(&app);
    document.readAsAsked(*copying, [copying, pending, sheet, save](QString text) {
        runInBackground(
            copying, [text = std::move(text)]() mutable { return std::move(text).trimmed(); },
            [copying, pending, sheet, save](Outcome<QString> sql) {
                copying->deleteLater();
                if (!sql)
                    return;
                pending->sql = *std::move(sql);
                if (sheet)
                    sheet->setSQL(*pending->sql);
                if (auto chosen = std::exchange(pending->chosen, std::nullopt))
                    save(std::move(*chosen));
            })
            .detach();
    });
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
