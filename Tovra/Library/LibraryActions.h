#pragma once

#include "TovraCore/Store/Snippet.h"

#include <functional>
#include <optional>

class QWidget;

namespace tovra {

class AppModel;
class Popover;
enum class LibraryTab;
class QueryDocument;

/// What the library asks of the query tab that shows it.
struct LibraryActions
{
    std::function<void(const QString &sql)> insert;
    std::function<void(const QString &script)> run;
    std::function<void(const Snippet &)> openInNewTab;
    std::function<void()> saveCurrent;
};

/// Opens the document's library in a popover, on `opening` or else on the list last chosen in it. `run` gets a saved
/// query's text, which may hold several statements.
Popover *showQueryLibrary(QWidget *anchor, AppModel &app, QueryDocument &document,
                          std::function<void(const QString &script)> run,
                          std::optional<LibraryTab> opening = std::nullopt);

/// Asks how to save the document's text, or to update the saved query that it came from, and links it to the result.
/// Does nothing for a blank text.
void saveQuery(QWidget *owner, AppModel &app, QueryDocument &document);

/// Stores the query and says so. If the file cannot be written the toast tells that, and the query stays in memory.
void saveAndAnnounce(AppModel &app, const Snippet &snippet);

} // namespace tovra
