#pragma once

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/SearchList.h"
#include "Tovra/Sidebar/SidebarSheets.h"

class QDialog;

namespace tovra {

/// Finds a database of the server and makes it the session's current one.
class DatabaseSwitcher : public QWidget
{
    Q_OBJECT

public:
    /// `host` is the popover or sheet that shows it, and which it closes. With `sheets`, it also offers creating and
    /// dropping databases.
    DatabaseSwitcher(QDialog &host, ConnectionSession &session, std::optional<SidebarSheets> sheets = std::nullopt);

    /// For when there is no sidebar to hang it on.
    static void openSheet(QWidget *owner, ConnectionSession &session);

private:
    QWidget *footer();
    void refresh();
    void refreshInPlace();
    void fillContextMenu(Menu &menu, const QString &name);

    QDialog &m_host;
    ConnectionSession &m_session;
    const std::optional<SidebarSheets> m_sheets;
    QStringList m_names;
    SearchList *m_search = new SearchList("Find database");
    CheckBox *m_showSystem = new CheckBox("System");
};

} // namespace tovra
