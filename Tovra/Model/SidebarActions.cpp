#include "Tovra/Model/SidebarActions.h"

#include "TovraCore/Schema/DatabaseDDL.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Schema/TableOps.h"

namespace tovra::SidebarActions {

namespace {

using Completion = ConnectionSession::Completion;

SidebarAction change(ConnectionSession &session, const QStringList &statements, std::function<void()> onSuccess = {})
{
    return [=, &session](std::stop_token stop, Completion done) {
        const auto finish = [=](const std::optional<QString> &error) {
            if (!error && onSuccess)
                onSuccess();
            done(error);
        };
        session.execute(&session, statements, true, finish, stop);
    };
}

} // namespace

SidebarAction createDatabase(ConnectionSession &session, const QString &name, const QString &charset,
                             const QString &collation)
{
    return change(session, {DatabaseDDL::create(name, charset, collation)}, [=, &session] { session.use(name); });
}

SidebarAction dropDatabase(ConnectionSession &session, const QString &name)
{
    return change(session, {DatabaseDDL::drop(name)}, [=, &session] {
        session.resetTableStates(name);
        // The reloaded catalog has left the session without a database if this was its current one.
        if (const QStringList others = session.catalog().userSchemas(); session.schema().isEmpty() && !others.isEmpty())
            session.use(others.first(), ConnectionSession::QueryTab::stays);
    });
}

SidebarAction renameTable(ConnectionSession &session, const TableInfo &table, const QString &newName)
{
    return change(session, {TableOps::rename(table.schema, table.name, newName)}, [=, &session] {
        session.resetTableStates(table.schema, table.name);
        session.resetTableStates(table.schema, newName);
    });
}

SidebarAction duplicateTable(ConnectionSession &session, const TableInfo &table, const QString &newName, bool withData)
{
    const QString create = TableOps::duplicateStructure(table.schema, table.name, newName);
    if (!withData)
        return change(session, {create});

    return [=, &session](std::stop_token stop, Completion done) {
        // The catalog may not know of a column that was added since, whose values the copy would then lack.
        const auto load = [table](MySQLClient &client) { return loadTableColumns(client, table.schema, table.name); };
        const auto copy = [=, &session](Outcome<TableInfo> present) {
            if (!present)
                return done(present.error());
            change(session, {create, TableOps::copyData(*present, newName)})(stop, done);
        };
        session.run(&session, {}, load, copy).detach();
    };
}

SidebarAction truncateTable(ConnectionSession &session, const TableInfo &table)
{
    return change(session, {TableOps::truncate(table.schema, table.name)},
                  [=, &session] { session.resetTableStates(table.schema, table.name); });
}

SidebarAction dropTable(ConnectionSession &session, const TableInfo &table)
{
    return change(session, {TableOps::drop(table.schema, table.name, table.isView)}, [=, &session] {
        session.close(WorkspaceTab::table(table.schema, table.name));
        session.resetTableStates(table.schema, table.name);
    });
}

SidebarAction dropObject(ConnectionSession &session, const DBObject &object)
{
    return change(session, {ObjectDDL::drop(object.kind, object.schema, object.name)});
}

} // namespace tovra::SidebarActions
