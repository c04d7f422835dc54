#pragma once

#include <QStringList>

/// Desktop notifications, from either program.
namespace tovra::Notifier {

inline constexpr auto flag = "--tovra-notify";

/// Shows both texts as they are. Blocks for a few seconds at most, on any thread. False when no notification
/// service answered.
bool post(const QString &title, const QString &body);

/// When the arguments hold the flag, a title and a body, posts them and returns true: the launch is then over.
bool handleLaunchArguments(const QStringList &arguments);

} // namespace tovra::Notifier
