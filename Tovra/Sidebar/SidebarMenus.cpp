#include "Tovra/Sidebar/SidebarMenus.h"

#include "Tovra/Kit/Sheet.h"
#include "Tovra/Kit/Symbols.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/JobEditorState.h"
#include "Tovra/Model/SidebarActions.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/ObjectKind.h"
#include "TovraCore/Schema/TableOps.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra {

namespace {

void copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void copyCreateStatement(ConnectionSession &session, const TableInfo &table)
{
    const auto load = [sql = TableOps::showCreate(table.schema, table.name)](MySQLClient &client) {
        const std::vector<TextRow> rows = client.strings(sql);
        if (rows.empty() || field(rows.front(), 1).isEmpty())
            throw Error("The server gave no definition.");
        return field(rows.front(), 1);
    };
    const auto show = [name = table.name](Outcome<QString> statement) {
        if (statement) {
            copy(*statement + ';');
            emit AppEvents::shared().notice("Copied CREATE for " + name);
        } else {
            emit AppEvents::shared().toast("Couldn't copy CREATE for " + name + ": " + statement.error());
        }
    };
    session.run(&session, {}, load, show).detach();
}

/// Asks first, naming the object, since a drop can't be undone.
void drop(QWidget *owner, ConnectionSession &session, const DBObject &object)
{
    const QString kind = QString(enumCase(object.kind).label).toLower();
    const Confirmation question{
        .title = "Drop " + kind + ' ' + object.name + '?',
        .message = "The " + kind + " will be deleted permanently from " + object.schema + '.',
        .code = ObjectDDL::drop(object.kind, object.schema, object.name) + ';',
        .action = "Drop",
    };
    Sheet *sheet = confirm(owner, question, [&session, object] {
        SidebarActions::dropObject(session, object)({}, [name = object.name](const std::optional<QString> &error) {
            if (error)
                emit AppEvents::shared().toast(*error);
            else
                emit AppEvents::shared().notice("Dropped " + name);
        });
    });
    // What was confirmed was meant for this server.
    QObject::connect(&session, &ConnectionSession::endpointChanged, sheet, &QDialog::reject);
}

/// The tab opens in that database, because the text may name things without it.
void addQueryItem(Menu &menu, const UIText &title, ConnectionSession &session, const QString &database,
                  const QString &sql, const QString &symbol = {})
{
    const auto open = [=, &session] {
        if (session.schema() != database)
            session.use(database, ConnectionSession::QueryTab::stays);
        session.newQuery(sql);
    };
    menu.add(title, open, symbol);
}

/// Keeps the job, so that the table can be backed up again from the backups tab, and shows its progress there.
void backUpTable(AppModel &app, ConnectionSession &session, const TableInfo &table)
{
    const BackupJob job = app.save(JobEditorState::tableJob(session.profile(), table.schema, table.name));
    app.runBackup(job);
    session.open({WorkspaceTab::Kind::backups}, true);
}

} // namespace

void fillTableMenu(Menu &menu, const SidebarSheets &sheets, const TableInfo &table)
{
    ConnectionSession &session = sheets.session;
    const auto sheet = [&](auto open) { return std::bind_front(open, sheets, table); };
    const auto openTab = [=, &session] { session.open(WorkspaceTab::table(table.schema, table.name), true); };

    menu.add("Open in New Tab", openTab, table.isView ? "eye" : "tablecells");
    if (table.isBaseTable()) {
        menu.add(
            "Structure", [=, &session] { session.open(WorkspaceTab::design(table.schema, table.name), true); },
            "tablecells.badge.ellipsis");
    }
    if (table.isView) {
        menu.add(
            "Edit View",
            [=, &session] { session.open(WorkspaceTab::object(ObjectKind::view, table.schema, table.name), true); },
            "pencil.line");
    }
    addQueryItem(menu, "New Query", session, table.schema, "SELECT *\nFROM " + SQL::ident(table.name) + "\nLIMIT 100;",
                 "text.cursor");
    menu.addSeparator();
    menu.add("Copy Name", std::bind_front(copy, table.name), "doc.on.doc");
    menu.add("Copy CREATE Statement", std::bind_front(copyCreateStatement, std::ref(session), table),
             "doc.text.magnifyingglass");
    menu.addSeparator();
    menu.add("Export…", sheet(&SidebarSheets::exportTable), "square.and.arrow.up");
    if (!table.isView) {
        menu.add("Import CSV…", sheet(&SidebarSheets::importInto), "square.and.arrow.down");
        menu.add("Back Up Table", std::bind_front(backUpTable, std::ref(sheets.app), std::ref(session), table),
                 "externaldrive.badge.timemachine");
        menu.addSeparator();
        menu.add("Duplicate…", sheet(&SidebarSheets::duplicate), "plus.square.on.square");
        menu.add("Rename…", sheet(&SidebarSheets::rename), "pencil.line");
        Menu &maintenance = menu.addSubmenu("Maintenance");
        maintenance.setIcon(Symbols::icon("hammer"));
        for (const char *operation : {"Analyze", "Optimize", "Check", "Repair"}) {
            addQueryItem(maintenance, operation, session, table.schema,
                         TableOps::maintenance(QString(operation).toUpper(), table.schema, table.name) + ';');
        }
        menu.addSeparator();
        menu.addDestructive("Truncate…", sheet(&SidebarSheets::truncate), "minus.circle");
    }
    menu.addDestructive("Drop…", sheet(&SidebarSheets::drop));
}

void fillObjectMenu(Menu &menu, const SidebarSheets &sheets, const DBObject &object)
{
    ConnectionSession &session = sheets.session;
    const QString call = SQL::ident(object.name) + "();";
    menu.add(
        "Edit",
        [&session, object] { session.open(WorkspaceTab::object(object.kind, object.schema, object.name), true); },
        "pencil.line");
    if (object.kind == ObjectKind::procedure)
        addQueryItem(menu, "Call in Query Tab", session, object.schema, "CALL " + call, "text.cursor");
    else if (object.kind == ObjectKind::function)
        addQueryItem(menu, "Use in Query Tab", session, object.schema, "SELECT " + call, "text.cursor");
    menu.add("Copy Name", std::bind_front(copy, object.name), "doc.on.doc");
    menu.addSeparator();
    menu.addDestructive("Drop…", std::bind_front(drop, sheets.owner, std::ref(session), object));
}

void fillCreateMenu(Menu &menu, const SidebarSheets &sheets)
{
    menu.add(
        "New Table", [sheets] { sheets.session.open(WorkspaceTab::newTable(), true); }, "tablecells.badge.ellipsis");
    menu.add(
        "New Query", [sheets] { sheets.session.newQuery(); }, "text.cursor");
    menu.addSeparator();
    for (const ObjectKind kind : allCases<ObjectKind>()) {
        menu.add(
            "New " + label(kind), [sheets, kind] { sheets.session.open(WorkspaceTab::newObject(kind), true); },
            enumCase(kind).symbol);
    }
    menu.addSeparator();
    menu.add(
        "New Database…", [sheets] { sheets.createDatabase(); }, "cylinder");
}

} // namespace tovra
