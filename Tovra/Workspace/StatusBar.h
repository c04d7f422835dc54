#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

class Button;
class Label;
class SymbolView;

/// The line below the workspace: connection, database, a note about the shown tab, whether the session is
/// encrypted, and the server's version.
class StatusBar : public Surface
{
    Q_OBJECT

public:
    StatusBar();

    void showSession(const ConnectionSession &session);
    /// How the shown rows are told apart, when that is not by a primary key; empty otherwise.
    void setRowKeyNote(const QString &note);

private:
    SymbolView *m_state;
    Button *m_connection;
    Button *m_database;
    Label *m_note;
    SymbolView *m_lock;
    Label *m_encryption;
    Label *m_address;
    Label *m_version;
};

} // namespace tovra
