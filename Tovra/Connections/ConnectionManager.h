#pragma once

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

class Banner;
class ConnectionEditor;
class ConnectionList;
class ScrollArea;
class Spinner;

/// The sheet in which connections are added, edited, tested and filed. It asks before it drops unsaved edits.
class ConnectionManager : public Sheet
{
    Q_OBJECT

public:
    /// Opens on the saved connection with that id, and otherwise on a new one.
    static ConnectionManager *present(QWidget *owner, AppModel &app, const std::optional<QUuid> &connectionID);

    void reject() override;

private:
    ConnectionManager(QWidget *owner, AppModel &app);

    QWidget *footer();
    void edit(const ConnectionProfile &profile);
    void editSaved(const std::optional<QUuid> &id);
    void afterLeavingEdits(std::function<void()> next);
    void showDraft();
    void showTesting(bool testing);

    bool checkDraft();
    void toggleTest();
    bool save();
    void saveAndConnect();
    void duplicate(const QUuid &id);
    void askToDelete(const QUuid &id);

    AppModel &m_app;
    Task m_testing;
    Task m_duplicating;

    ConnectionList *m_list;
    ConnectionEditor *m_editor;
    ScrollArea *m_scroller;
    Banner *m_outcome;
    Spinner *m_spinner;
    Button *m_test;
    Button *m_save;
    Button *m_connect;
};

} // namespace tovra
