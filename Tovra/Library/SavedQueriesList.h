#pragma once

#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/LibraryList.h"
#include "Tovra/Model/WorkQueue.h"
#include "TovraCore/Store/ConnectionProfile.h"

namespace tovra {

class Menu;
class StateView;

/// The saved queries of the document's connection: a tree of folders, or the matches of a search.
/// Every change goes to the model at once, and the list follows the model.
class SavedQueriesList : public QWidget
{
    Q_OBJECT

public:
    SavedQueriesList(AppModel &app, const QueryDocument &document, LibraryActions actions);

    /// While long texts are read on a worker; the rows shown before stay until it ends.
    bool isReading() const { return m_reading.isRunning(); }

private:
    struct Tree;
    struct Reading;
    /// Of each query shown, its text as last read and the first names of its parameters.
    using Parameters = QHash<QUuid, std::pair<QString, QStringList>>;

    void refresh();
    void show(const Tree &tree, const QString &search, Reading reading);
    void addContents(const Tree &tree, const QString &folder, int depth, std::vector<LibraryRow> &rows) const;
    LibraryRow rowOf(const Snippet &snippet, bool showsFolder) const;
    std::optional<Snippet> queryAt(int index) const;
    bool toggleFolderAt(int index);
    void insertQueryAt(int index);

    void fillQueryMenu(Menu &menu, const Snippet &snippet);
    void fillFolderMenu(Menu &menu, const QString &path);
    bool moveQuery(const QUuid &id, const QString &folder);
    void createFolder(const QString &parent);
    void renameFolder(const QString &path);
    /// `edit` returns whether it changed either list.
    void editLibrary(const std::function<bool(std::vector<Snippet> &, QStringList &folders)> &edit);

    AppModel &m_app;
    const ConnectionProfile m_profile;
    const LibraryActions m_actions;
    SearchField *m_search;
    LibraryList *m_list;
    StateView *m_empty;
    Parameters m_parameters;
    WorkQueue m_readQueue;
    Task m_reading;
};

} // namespace tovra
