#include "Tovra/Model/WorkspaceTab.h"

#include "TovraCore/Base/Text.h"

namespace tovra {

WorkspaceTab WorkspaceTab::object(ObjectKind kind, const QString &schema, const QString &name)
{
    return {Kind::object, schema, name, kind};
}

WorkspaceTab WorkspaceTab::newObject(ObjectKind kind)
{
    return {.kind = Kind::newObject, .objectKind = kind, .token = QUuid::createUuid()};
}

QString WorkspaceTab::id() const
{
    switch (kind) {
    case Kind::table:
        return "t:" + schema + '.' + name;
    case Kind::query:
        return "q:" + uuidText(token);
    case Kind::design:
        return "d:" + schema + '.' + name;
    case Kind::newTable:
        return "nt:" + uuidText(token);
    case Kind::object:
        return "o:" + rawValue(objectKind) + ':' + schema + '.' + name;
    case Kind::newObject:
        return "no:" + rawValue(objectKind) + ':' + uuidText(token);
    case Kind::server:
        return "server";
    case Kind::erd:
        return "erd";
    case Kind::backups:
        return "backups";
    case Kind::restore:
        return "restore";
    case Kind::activity:
        return "activity";
    case Kind::console:
        return "console";
    case Kind::compare:
        return "compare";
    case Kind::transfer:
        return "transfer";
    }
    Q_UNREACHABLE();
}

size_t qHash(const WorkspaceTab &tab, size_t seed)
{
    return qHashMulti(seed, int(tab.kind), tab.schema, tab.name, tab.token);
}

size_t qHash(const LiveTabKey &key, size_t seed)
{
    return qHashMulti(seed, key.session, key.tab);
}

} // namespace tovra
