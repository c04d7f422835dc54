#pragma once

#include <QObject>

#include <functional>
#include <optional>

/// The colour scheme that the desktop prefers, as its settings portal tells it.
namespace tovra::DesktopAppearance {

/// True for dark, false for light, nothing for no preference: from the portal's answer for the setting
/// "org.freedesktop.appearance" "color-scheme", however deeply its variants are nested.
std::optional<bool> prefersDark(const QVariant &answer);

/// Asks the portal without waiting, and calls `answer` on the thread of `context` once the portal has answered, or
/// with nothing when none answers within a second.
void ask(const QObject *context, std::function<void(std::optional<bool>)> answer);

} // namespace tovra::DesktopAppearance
