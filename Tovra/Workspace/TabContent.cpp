#include "Tovra/Workspace/TabContent.h"

#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Diagram/ERDTab.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/ObjectEditor/ObjectEditor.h"
#include "Tovra/Query/QueryTab.h"
#include "Tovra/Table/TableTab.h"
#include "Tovra/Workspace/Hub.h"

#include <QWidget>

namespace tovra {

using Kind = WorkspaceTab::Kind;

QWidget *makeTabContent(AppModel &app, ConnectionSession &session, const WorkspaceTab &tab)
{
    switch (tab.kind) {
    case Kind::table:
        return new TableTab(session.tableState(tab.schema, tab.name));
    case Kind::query:
        return new QueryTab(app, *session.queryDoc(tab));
    case Kind::design:
    case Kind::newTable:
        return new TableDesigner(session.designState(tab), false);
    case Kind::erd:
        return new ERDTab(app, session);
    case Kind::object:
    case Kind::newObject:
        return new ObjectEditor(app, session.objectDoc(tab));
    case Kind::server:
    case Kind::console:
        return makeServerHub(app, session);
    case Kind::compare:
    case Kind::transfer:
        return makeSyncHub(app, session);
    case Kind::backups:
    case Kind::restore:
    case Kind::activity:
        return makeBackupHub(app, session);
    default:
        return nullptr;
    }
}

QString tabTitle(const ConnectionSession &session, const WorkspaceTab &tab)
{
    switch (tab.kind) {
    case Kind::table:
        return tab.name;
    case Kind::query:
        return session.queryDoc(tab) ? session.queryDoc(tab)->title() : "Query";
    case Kind::design:
        return tab.name + " — structure";
    case Kind::newTable:
        if (const DesignState *draft = session.existingDesignState(tab))
            return draft->design().name;
        return "New table";
    case Kind::object:
        return tab.name + " (" + rawValue(tab.objectKind) + ')';
    case Kind::newObject:
        return "New " + rawValue(tab.objectKind);
    case Kind::server:
    case Kind::console:
        return "Server";
    case Kind::erd:
        return "Diagram";
    case Kind::backups:
    case Kind::restore:
    case Kind::activity:
        return "Backups";
    case Kind::compare:
    case Kind::transfer:
        return "Compare";
    }
    return {};
}

QString tabSymbol(const WorkspaceTab &tab)
{
    switch (tab.kind) {
    case Kind::table:
        return "tablecells";
    case Kind::query:
        return "text.cursor";
    case Kind::design:
    case Kind::newTable:
        return "tablecells.badge.ellipsis";
    case Kind::object:
    case Kind::newObject:
        return enumCase(tab.objectKind).symbol;
    case Kind::server:
    case Kind::console:
        return "server.rack";
    case Kind::erd:
        return "point.3.connected.trianglepath.dotted";
    case Kind::backups:
    case Kind::restore:
    case Kind::activity:
        return "externaldrive.badge.timemachine";
    case Kind::compare:
    case Kind::transfer:
        return "arrow.left.arrow.right.square";
    }
    return {};
}

} // namespace tovra
