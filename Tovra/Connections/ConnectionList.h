#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

class Button;

/// The left side of the connection manager: all connections by project. It carries out the commands on projects,
/// and leaves those on connections, which may cost unsaved edits, to the manager.
class ConnectionList : public Surface
{
    Q_OBJECT

public:
    explicit ConnectionList(AppModel &app);

    /// Marks the connection that is being edited. One that was never saved gets a row of its own.
    void setCurrent(const ConnectionProfile &profile);

signals:
    void selectRequested(const QUuid &id);
    void openRequested(const QUuid &id);
    void addRequested(const std::optional<QUuid> &project);
    void duplicateRequested(const QUuid &id);
    void deleteRequested(const QUuid &id);

private:
    /// What a row stands for; neither for the heading of the connections without a project.
    struct Entry
    {
        std::optional<ConnectionProject> project;
        std::optional<QUuid> connection;
    };

    QWidget *footer();
    void refresh();
    void fillContextMenu(Menu &menu, const Entry &entry);

    AppModel &m_app;
    ConnectionProfile m_current;
    std::vector<Entry> m_entries;
    RowList *m_list;
    Button *m_duplicate;
    Button *m_delete;
};

} // namespace tovra
