#include "TovraCore/Store/Schedule.h"

#include <QLocale>

namespace tovra {

namespace {

QString clockText(int hour, int minute)
{
    return QString("%1:%2").arg(hour, 2, 10, QChar('0')).arg(minute, 2, 10, QChar('0'));
}

/// The first instant at which the zone's clocks show this time of this day, or a later one.
QDateTime firstInstantShowing(QDate day, QTime time, const QTimeZone &zone)
{
    const QDateTime shown(day, time, Qt::UTC);
    const int largestOffset = std::max(zone.offsetFromUtc(shown.addDays(-1)), zone.offsetFromUtc(shown.addDays(1)));
    QDateTime instant = shown.addSecs(-largestOffset);
    while (instant.addSecs(zone.offsetFromUtc(instant)) < shown)
        instant = instant.addSecs(60);
    return instant.toTimeZone(zone);
}

std::optional<QDateTime> nextAt(QTime time, std::optional<Qt::DayOfWeek> weekday, const QDateTime &after,
                                const QTimeZone &zone)
{
    if (!time.isValid() || !after.isValid())
        return std::nullopt;
    for (QDate day = after.toTimeZone(zone).date();; day = day.addDays(1)) {
        if (weekday && day.dayOfWeek() != *weekday)
            continue;
        if (const QDateTime run = firstInstantShowing(day, time, zone); run > after)
            return run;
    }
}

} // namespace

Qt::DayOfWeek Schedule::Weekly::dayOfWeek() const
{
    return Qt::DayOfWeek((weekday % 7 + 12) % 7 + 1);
}

QString Schedule::summary() const
{
    if (const auto *every = std::get_if<EveryHours>(&rule))
        return every->hours == 1 ? "Every hour" : QString("Every %1 hours").arg(every->hours);
    if (const auto *daily = std::get_if<Daily>(&rule))
        return "Daily at " + clockText(daily->hour, daily->minute);
    if (const auto *weekly = std::get_if<Weekly>(&rule))
        return QLocale::c().dayName(weekly->dayOfWeek()) + "s at " + clockText(weekly->hour, weekly->minute);
    return "Manual";
}

std::optional<QDateTime> Schedule::nextRun(const QDateTime &after, const QTimeZone &zone) const
{
    if (const auto *every = std::get_if<EveryHours>(&rule))
        return after.addSecs(qint64(every->hours) * 3600);
    if (const auto *daily = std::get_if<Daily>(&rule))
        return nextAt(QTime(daily->hour, daily->minute), std::nullopt, after, zone);
    if (const auto *weekly = std::get_if<Weekly>(&rule))
        return nextAt(QTime(weekly->hour, weekly->minute), weekly->dayOfWeek(), after, zone);
    return std::nullopt;
}

QJsonObject Schedule::toJSON() const
{
    if (const auto *every = std::get_if<EveryHours>(&rule))
        return {{"everyHours", QJsonObject{{"_0", every->hours}}}};
    if (const auto *daily = std::get_if<Daily>(&rule))
        return {{"daily", QJsonObject{{"hour", daily->hour}, {"minute", daily->minute}}}};
    if (const auto *weekly = std::get_if<Weekly>(&rule))
        return {
            {"weekly", QJsonObject{{"weekday", weekly->weekday}, {"hour", weekly->hour}, {"minute", weekly->minute}}}};
    return {{"manual", QJsonObject()}};
}

Schedule Schedule::fromJSON(const JSON::Fields &fields)
{
    const auto [name, payload] = fields.oneOf({"manual", "everyHours", "daily", "weekly"});
    if (name == "everyHours")
        return {EveryHours{payload.required<int>("_0")}};
    if (name == "daily")
        return {Daily{payload.required<int>("hour"), payload.required<int>("minute")}};
    if (name == "weekly")
        return {
            Weekly{payload.required<int>("weekday"), payload.required<int>("hour"), payload.required<int>("minute")}};
    return {Manual{}};
}

} // namespace tovra
