#pragma once

#include "Tovra/Kit/Popover.h"
#include "Tovra/Model/Task.h"
#include "TovraCore/Users/Grants.h"

namespace tovra {

class Button;
class ConnectionSession;
class Label;
class Picker;
class SegmentedControl;
class TextField;
class UsersState;

/// Adds a grant on a database, a table, a routine or a pattern of databases to the open draft, starting from a
/// preset. A picked database is granted as exactly that one; a pattern as typed.
class AddAccessPopover : public Popover
{
    Q_OBJECT

public:
    enum class Kind { database, table, routine, pattern };

    AddAccessPopover(QWidget *anchor, ConnectionSession &session);

    /// What the fields describe; nothing while they are incomplete.
    std::optional<GrantScope> scope() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Object
    {
        QString name;
        QString type;
    };

    Kind kind() const;
    void showKind();
    void loadObjects();
    void add();

    ConnectionSession &m_session;
    UsersState &m_users;
    QStringList m_schemas;
    std::vector<Object> m_objects;
    SegmentedControl *m_kind;
    Picker *m_database;
    QWidget *m_databaseRow;
    Label *m_objectLabel;
    Picker *m_object;
    QWidget *m_objectRow;
    TextField *m_pattern;
    QWidget *m_patternRows;
    Picker *m_preset;
    Label *m_presetDetail;
    QWidget *m_presetRows;
    Button *m_add;
    Task m_load;
};

} // namespace tovra
