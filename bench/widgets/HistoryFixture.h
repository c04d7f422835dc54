#pragma once

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Store/QueryHistory.h"

namespace tovra {
class LibraryList;
}

namespace tovra::bench {

/// A shown window with the button that a query tab's library hangs from, and a query of the connection.
struct LibraryWindow
{
    explicit LibraryWindow(const ConnectionProfile &profile);

    /// The list that the library's popover shows, or null.
    static LibraryList *list();

    AppModel app;
    ConnectionSession session;
    QueryDocument &document;
    Surface window;
    Button *anchor;
};

/// A dump's extended INSERT of about that many characters, on one line.
QString longInsert(qsizetype characters, int table);

/// A full history of one connection, the latest first, whose newest entries are the long statements.
QueryHistory::Entries fullHistory(const QUuid &connection, const QStringList &longStatements = {});

} // namespace tovra::bench
