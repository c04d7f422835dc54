#pragma once

#include "Tovra/Library/LibraryList.h"
#include "Tovra/Model/WorkQueue.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/QueryHistory.h"

namespace tovra {

class AppModel;
class SegmentedControl;
class StateView;

/// What was run, the latest first, on one connection or on all. An entry can be picked, saved or deleted.
class HistoryPanel : public QWidget
{
    Q_OBJECT

public:
    HistoryPanel(AppModel &app, ConnectionProfile profile, std::function<void(const QString &sql)> onPick);

    /// While a search through long statements runs on a worker; the rows found before stay until it ends.
    bool isSearching() const { return m_searching.isRunning(); }

private:
    using Shown = std::shared_ptr<const QueryHistory::Entries>;

    bool showsAll() const;
    void refresh();
    void showEntries(Shown shown, const QString &search, bool isEmpty);
    LibraryRow rowOf(const QueryHistoryEntry &entry);
    void save(const QString &sql);
    void remove(const QUuid &id);

    AppModel &m_app;
    const ConnectionProfile m_profile;
    Shown m_shown = std::make_shared<const QueryHistory::Entries>();
    WorkQueue m_searchQueue;
    Task m_searching;
    SearchField *m_search;
    SegmentedControl *m_scope;
    LibraryList *m_list;
    StateView *m_empty;
};

} // namespace tovra
