#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Platform/Settings.h"

#include <QMenuBar>

namespace tovra {

/// The application's commands and their keys. None is ever disabled: one whose target is missing does nothing.
class MenuBar : public QMenuBar
{
    Q_OBJECT

public:
    /// A command that the command palette offers too.
    struct Command
    {
        QAction *action;
        QString symbol;
        QString prefix; ///< stands before the title, which outside its submenu may say too little
    };

    explicit MenuBar(AppModel &app);

    const std::vector<Command> &commands() const { return m_commands; }

private:
    using Run = std::function<void()>;

    Menu &addTopMenu(const char *title);
    /// With a symbol, the command palette offers it.
    QAction *add(Menu &menu, const UIText &title, const char *keys, Run run, const char *symbol = nullptr);
    Run onSession(std::function<void(ConnectionSession &)> run) const;
    Run onTab(std::function<void(ConnectionSession &, const WorkspaceTab &)> run) const;
    Run onQuery(std::function<void(QueryDocument &)> run) const;

    void fillFileMenu(Menu &menu);
    void fillEditMenu(Menu &menu);
    void fillViewMenu(Menu &menu);
    void fillGoMenu(Menu &menu);
    void fillQueryMenu(Menu &menu);
    void fillDatabaseMenu(Menu &menu);
    void fillWindowMenu(Menu &menu);
    void fillHelpMenu(Menu &menu);
    void addPaneToggle(Menu &menu, const QString &pane, const char *keys, const SettingKey<bool> &shown,
                       const char *symbol);

    AppModel &m_app;
    std::vector<Command> m_commands;
};

} // namespace tovra
