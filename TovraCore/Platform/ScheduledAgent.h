#pragma once

#include <QMap>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

namespace tovra {

/// A program that the system starts for the user on a schedule, whether or not Tovra is open.
struct ScheduledAgent
{
    struct CalendarTime
    {
        std::optional<Qt::DayOfWeek> weekday; ///< nothing is every day
        int hour = 0;
        int minute = 0;

        bool operator==(const CalendarTime &) const = default;
    };

    QString label;
    QStringList programArguments; ///< the program's absolute path, then its arguments
    QString logPath;              ///< both output streams are appended to it
    QMap<QString, QString> environment;
    std::variant<std::chrono::seconds, CalendarTime> start;
    std::optional<std::chrono::seconds> runTimeLimit; ///< the program is ended when it runs longer

    bool operator==(const ScheduledAgent &) const = default;
};

/// An agent is a systemd user timer and a one-shot service, both named after its label. These calls block, and
/// never stop a run that is under way. A calendar time that the clocks skip on some day runs when they land, in the
/// zone of the system when the agent is installed.
namespace Agents {

/// Where the user's units lie.
QString folder();
/// The labels of the installed agents.
QStringList labels();

/// Installs the agent, or replaces the one with its label. When that fails it throws, and neither is left.
void install(const ScheduledAgent &agent);
/// Never fails.
void remove(const QString &label);
/// Whether the service manager keeps the user's timers going while the user is logged out ("lingering").
bool runWhileLoggedOut();

} // namespace Agents

} // namespace tovra
