#pragma once

#include "Tovra/Library/LibraryList.h"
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

private:
    bool showsAll() const;
    void refresh();
    LibraryRow rowOf(const QueryHistoryEntry &entry);
    void save(const QString &sql);
    void remove(const QUuid &id);

    AppModel &m_app;
    const ConnectionProfile m_profile;
    QueryHistory::Entries m_shown;
    SearchField *m_search;
    SegmentedControl *m_scope;
    LibraryList *m_list;
    StateView *m_empty;
};

} // namespace tovra
