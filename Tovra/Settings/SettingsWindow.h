#pragma once

#include "Tovra/Kit/Sheet.h"

namespace tovra {

class AppModel;
class RowList;
class SearchField;

/// The Settings window: a searchable list of pages beside the chosen page. It opens on the page shown last.
class SettingsWindow : public Sheet
{
    Q_OBJECT

public:
    SettingsWindow(QWidget *owner, AppModel &app);

    /// Opens it over the window, unless it is open already.
    static SettingsWindow *present(QWidget *owner, AppModel &app);

    /// The title of the page on screen.
    const QString &shownPage() const { return m_shown; }

private:
    void search();
    void showList();
    void showPage();

    AppModel &m_app;
    SearchField *m_search;
    RowList *m_list;
    QWidget *m_pageArea;
    Button *m_done;
    std::vector<QString> m_listed;
    QString m_shown;
};

} // namespace tovra
