#pragma once

#include "TovraCore/Base/JSON.h"

#include <QTimeZone>

#include <variant>

namespace tovra {

/// When a backup job runs by itself.
struct Schedule
{
    struct Manual
    {
        bool operator==(const Manual &) const = default;
    };
    struct EveryHours
    {
        int hours = 1;
        bool operator==(const EveryHours &) const = default;
    };
    struct Daily
    {
        int hour = 0;
        int minute = 0;
        bool operator==(const Daily &) const = default;
    };
    struct Weekly
    {
        int weekday = 1; ///< 1 is Sunday, 7 is Saturday
        int hour = 0;
        int minute = 0;

        Qt::DayOfWeek dayOfWeek() const;
        bool operator==(const Weekly &) const = default;
    };

    std::variant<Manual, EveryHours, Daily, Weekly> rule;

    bool isManual() const { return std::holds_alternative<Manual>(rule); }
    /// "Mondays at 02:30"
    QString summary() const;
    /// The first run strictly after `after`. A time that the clocks skip is due when they land.
    std::optional<QDateTime> nextRun(const QDateTime &after, const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    QJsonObject toJSON() const;
    static Schedule fromJSON(const JSON::Fields &fields);
    bool operator==(const Schedule &) const = default;
};

} // namespace tovra
