#include "Tovra/Model/ERDPositions.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Settings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tovra::ERDPositions {

QString key(const QUuid &profile, const QString &schema)
{
    return "erd.positions." + uuidText(profile) + '.' + schema;
}

QHash<QString, QPointF> load(const QUuid &profile, const QString &schema)
{
    const QJsonValue stored = Settings::shared().value(key(profile, schema));
    if (!stored.isObject())
        return {};
    QHash<QString, QPointF> positions;
    const QJsonObject map = stored.toObject();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (!entry->isArray())
            return {};
        const QJsonArray point = entry->toArray();
        if (!std::all_of(point.begin(), point.end(), [](const QJsonValue &number) { return number.isDouble(); }))
            return {};
        if (point.size() == 2)
            positions.insert(entry.key(), {point[0].toDouble(), point[1].toDouble()});
    }
    return positions;
}

void save(const QUuid &profile, const QString &schema, const QHash<QString, QPointF> &shown, bool coversAll)
{
    QHash<QString, QPointF> positions = coversAll ? QHash<QString, QPointF>() : load(profile, schema);
    positions.insert(shown);
    QJsonObject map;
    for (auto entry = positions.begin(); entry != positions.end(); ++entry)
        map.insert(entry.key(), QJsonArray{entry->x(), entry->y()});
    Settings::shared().setValue(key(profile, schema), map);
}

void remove(const QUuid &profile, const QString &schema)
{
    Settings::shared().remove(key(profile, schema));
}

} // namespace tovra::ERDPositions
