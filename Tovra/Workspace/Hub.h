#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

/// A tab that carries several pages: a bar of sections at its top, with `trailing` at its right end, and the page of
/// the current section below. The current section belongs to the session, so it outlasts the tab; the page is made
/// anew whenever its section is chosen, and is owned by the hub. Main thread only.
class Hub : public Surface
{
    Q_OBJECT

public:
    struct Sections
    {
        QStringList titles;
        std::function<int()> current;
        std::function<void(int)> choose;
        std::function<QWidget *(int)> makePage;
    };

    Hub(ConnectionSession &session, Sections sections, QWidget *trailing = nullptr);

    QWidget *page() const { return m_page; }

private:
    void showCurrent();

    Sections m_sections;
    class SegmentedControl *m_bar;
    QWidget *m_page = nullptr;
    int m_shown = -1;
};

/// A hub over one of the session's sections, whose cases are listed in declaration order by their raw values.
template <TabledEnum E>
Hub *makeHub(ConnectionSession &session, E HubSections::*field, std::function<QWidget *(E)> makePage,
             QWidget *trailing = nullptr)
{
    QStringList titles;
    for (const E value : allCases<E>())
        titles << rawValue(value);
    return new Hub(session,
                   {
                       .titles = titles,
                       .current = [&session, field] { return int(session.sections().*field); },
                       .choose =
                           [&session, field](int index) {
                               HubSections sections = session.sections();
                               sections.*field = E(index);
                               session.setSections(sections);
                           },
                       .makePage = [makePage = std::move(makePage)](int index) { return makePage(E(index)); },
                   },
                   trailing);
}

/// The server tab: dashboard, processes, variables, status, users and console.
QWidget *makeServerHub(AppModel &app, ConnectionSession &session);
/// The compare tab: structure, data and transfer.
QWidget *makeSyncHub(AppModel &app, ConnectionSession &session);
/// The backups tab: the jobs of the session's connection, restore and the history of runs.
QWidget *makeBackupHub(AppModel &app, ConnectionSession &session);

/// What a section that this build does not have shows.
QWidget *missingPage(const QString &title);

} // namespace tovra
