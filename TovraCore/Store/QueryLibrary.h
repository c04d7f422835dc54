#pragma once

#include "TovraCore/Store/QueryHistory.h"
#include "TovraCore/Store/Snippet.h"

/// The folder tree of saved queries. A path is folder names joined by "/", and the empty path is the top level.
/// A folder exists while a query or an entry of the explicit list lies in or below it. Nothing here touches a file.
namespace tovra::QueryLibrary {

/// Without empty names, and without blanks around the others.
QString normalize(const QString &path);
QString name(const QString &path);
QString parent(const QString &path);
/// Whether the path is the folder or lies below it.
bool isInside(const QString &path, const QString &folder);

/// The order in which names and paths are shown: the locale's, whatever the letter case.
bool sortsBefore(const QString &one, const QString &other);

/// Every folder once, sorted for display.
QStringList allFolders(const std::vector<Snippet> &snippets, const QStringList &explicitFolders);
QStringList children(const QString &parent, const QStringList &folders);

/// Moves or renames a folder, merging it with one that is already there. Returns false, changing nothing, when
/// either path is the top level or the folder would end up inside itself.
bool moveFolder(const QString &from, const QString &to, std::vector<Snippet> &snippets, QStringList &folders);
/// Lifts what the folder holds one level up. No query is deleted.
void deleteFolder(const QString &path, std::vector<Snippet> &snippets, QStringList &folders);

/// The first line that is not blank, trimmed, and of a long line its first thousand characters: it is shown.
QString firstLine(const QString &sql);
/// The name, or else "name 2", "name 3"…, whichever no other query of the folder has in any letter case.
QString uniqueName(const QString &wanted, const QString &folder, const std::vector<Snippet> &snippets,
                   const std::optional<QUuid> &excluding = std::nullopt);

/// Turns the history's favourites into saved queries, and returns how many it added.
int migrateFavorites(QueryHistory::Entries &history, std::vector<Snippet> &snippets);

} // namespace tovra::QueryLibrary
