#include "TovraCore/Schema/DBObject.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

std::vector<DBObject> DBObject::list(MySQLClient &client, const QString &schema)
{
    const auto isSchema = [&](const QString &column) { return SQL::isName(column, schema, client.foldsNameCase()); };
    std::vector<DBObject> objects;

    for (const TextRow &row : client.strings("SELECT ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER "
                                             "FROM information_schema.ROUTINES WHERE "
                                             + isSchema("ROUTINE_SCHEMA") + " ORDER BY ROUTINE_NAME")) {
        if (row[1] == "FUNCTION")
            objects.push_back({ObjectKind::function, schema, field(row, 0), "→ " + field(row, 2)});
        else if (!field(row, 1).startsWith("PACKAGE"))
            objects.push_back({ObjectKind::procedure, schema, field(row, 0)});
    }
    for (const TextRow &row : client.strings("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
                                             "EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS "
                                             "WHERE "
                                             + isSchema("EVENT_OBJECT_SCHEMA") + " AND " + isSchema("TRIGGER_SCHEMA")
                                             + " ORDER BY TRIGGER_NAME")) {
        const QString detail = field(row, 1) + ' ' + field(row, 2) + " on " + field(row, 3);
        objects.push_back({ObjectKind::trigger, schema, field(row, 0), detail});
    }
    for (const TextRow &row : client.strings("SELECT EVENT_NAME, STATUS, INTERVAL_VALUE, INTERVAL_FIELD "
                                             "FROM information_schema.EVENTS WHERE "
                                             + isSchema("EVENT_SCHEMA") + " ORDER BY EVENT_NAME")) {
        const QString when = row[2] ? "every " + *row[2] + ' ' + field(row, 3).toLower() : "once";
        objects.push_back({ObjectKind::event, schema, field(row, 0), when + " · " + field(row, 1).toLower()});
    }
    return objects;
}

std::optional<QString> DBObject::loadCreateSQL(MySQLClient &client) const
{
    const QueryResult answer = client.query(ObjectDDL::showCreate(kind, schema, name));
    const int column = enumCase(kind).showCreateColumn;
    return answer.rowCount() > 0 && column < answer.columnCount() ? answer.text(0, column) : std::nullopt;
}

} // namespace tovra
