#pragma once

#include "TovraCore/Base/Error.h"

#include <QDebug>
#include <QSize>

#include <chrono>
#include <functional>
#include <gmock/gmock.h>

// Every test includes this file, so that failures print Qt's values legibly.

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << QDebug::toString(bytes.left(2000)).toStdString();
}

inline void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QDebug::toString(object).toStdString();
}

inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}

inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << text.toStdString();
}

namespace tovra::test {

/// Matches a QString or QByteArray that contains the text.
MATCHER_P(Has, text, (negation ? "doesn't contain " : "contains ") + testing::PrintToString(text))
{
    return arg.contains(text);
}

/// The message of what `work` throws; empty when it throws nothing.
QString errorOf(const std::function<void()> &work);

/// Delivers this thread's events until the condition holds. False when it still doesn't after `timeout`.
[[nodiscard]] bool eventually(const std::function<bool()> &condition,
                              std::chrono::seconds timeout = std::chrono::seconds(60));

/// The files under `folder` that contain the bytes.
QStringList filesContaining(const QString &folder, const QByteArray &bytes);

/// Runs the tests of a program, each with an empty data folder and default settings.
/// Call it before anything asks for a path; `makeApplication` runs once the environment is in place.
int runTests(int &argc, char **argv, const std::function<std::unique_ptr<QObject>()> &makeApplication);

} // namespace tovra::test
