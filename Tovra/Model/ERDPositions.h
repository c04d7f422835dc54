#pragma once

#include <QHash>
#include <QPointF>
#include <QUuid>

/// The card positions of a connection's diagrams, one map per database in the settings: table name → [x, y].
/// Main thread only.
namespace tovra::ERDPositions {

QString key(const QUuid &profile, const QString &schema);

/// Empty when nothing usable is stored: a value that isn't a map, or a map with any value that isn't a list of
/// numbers. An entry of other than two numbers is left out alone.
QHash<QString, QPointF> load(const QUuid &profile, const QString &schema);
/// `shown` replaces the whole map when it covers every table, else it is merged into what is stored.
void save(const QUuid &profile, const QString &schema, const QHash<QString, QPointF> &shown, bool coversAll);
void remove(const QUuid &profile, const QString &schema);

} // namespace tovra::ERDPositions
