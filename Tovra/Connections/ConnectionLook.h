#pragma once

#include "Tovra/Kit/RowList.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Store/ConnectionProject.h"

// How a connection is shown, wherever it is.

namespace tovra {

/// "PD" for "prod-db main".
QString initials(const ConnectionProfile &profile);
/// "app@db.example.com:3307", without the standard port, followed by " via <host>" for a tunnel.
QString addressText(const ConnectionProfile &profile);
/// "MariaDB 10.11.6" or "MySQL 8.0.36", from the text of @@version.
QString serverName(const QString &version);

QString stateText(ConnectionSession::State state);
QColor stateColor(ConnectionSession::State state);

/// The initials on a wash of the connection's colour.
void paintAvatar(QPainter &painter, const QRect &area, const ConnectionProfile &profile);

ListRow connectionRow(const ConnectionProfile &profile);
ListRow groupHeading(const ConnectionProject::Group &group);

/// Which projects are folded, in the connection manager and on the welcome screen alike.
namespace FoldedProjects {

inline constexpr SettingKey<QStringList> key{"projects.collapsed"};

bool contains(const ConnectionProject &project);
void toggle(const ConnectionProject &project);

} // namespace FoldedProjects

} // namespace tovra
