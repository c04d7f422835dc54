#pragma once

#include "TovraCore/Base/Enum.h"

#include <QMap>
#include <QStringList>

/// The `:name` parameters of a query. Pure, and safe on any thread.
/// Pass `backslashEscapes` as false for a session that has NO_BACKSLASH_ESCAPES.
namespace tovra::SQLParameters {

/// A value as the user typed it.
struct Value
{
    enum class Mode {
        automatic, ///< NULL, a bare decimal number or a string, as the text looks
        text,
        raw, ///< SQL, unchanged
        null,
    };

    QString text;
    Mode mode = Mode::automatic;

    QString sql(bool backslashEscapes = true) const;
    bool operator==(const Value &) const = default;
};

constexpr auto enumCases(Value::Mode)
{
    using enum Value::Mode;
    return std::to_array<EnumCase<Value::Mode>>({{automatic, "auto"}, {text, "text"}, {raw, "raw"}, {null, "null"}});
}

struct Occurrence
{
    QString name;
    qsizetype location = 0; ///< of the colon
    qsizetype length = 0;

    bool operator==(const Occurrence &) const = default;
};

std::vector<Occurrence> occurrences(const QString &sql, bool backslashEscapes = true);

/// Each name once, in order of appearance, ignoring case.
QStringList names(const QString &sql, bool backslashEscapes = true);

/// Names match ignoring case; one without a value becomes NULL.
QString substitute(const QString &sql, const QMap<QString, Value> &values, bool backslashEscapes = true);

} // namespace tovra::SQLParameters
