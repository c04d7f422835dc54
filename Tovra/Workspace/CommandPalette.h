#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Workspace/MenuBar.h"

namespace tovra {

class SearchList;

/// Jumps to anything by name: tables, views, routines, actions, saved queries, databases, connections and every page
/// of the rail's areas.
/// Open it with `show()`: a modal window would never hear of the click outside that dismisses it.
class CommandPalette : public Sheet
{
    Q_OBJECT

public:
    CommandPalette(QWidget *owner, AppModel &app, ConnectionSession &session, std::vector<MenuBar::Command> commands);

protected:
    void clickedOutside() override { reject(); }

private:
    struct Entry
    {
        QString symbol;
        QString title;
        QString detail;
        QString kind;
        std::function<void()> run;
        QString key; ///< the title as it is matched
    };

    void collect();
    void collectObjects();
    void collectActions();
    void collectSavedQueries();
    void collectPlaces();
    /// The areas of the rail and the pages of each.
    void collectPages();
    void search();

    AppModel &m_app;
    ConnectionSession &m_session;
    const std::vector<MenuBar::Command> m_commands;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_shown;
    SearchList *m_search;
};

} // namespace tovra
