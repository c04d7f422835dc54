#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tovra {

/// How far MySQL Shell has come.
struct ShellProgress
{
    std::optional<double> fraction; ///< 0 to 1
    std::optional<int> threads;
    std::optional<QString> throughput; ///< "12.34 MB/s"
    std::optional<QString> detail;     ///< "1.5 GB / 3 GB · 7 / 9 tables done"
    QString phase = "Starting…";

    bool operator==(const ShellProgress &) const = default;
};

using ProgressSink = std::function<void(const ShellProgress &)>;

/// Follows the lines of one run. Each field keeps its value until a line sets it again.
class ProgressParser
{
public:
    /// True when the state is worth reporting: after every progress line, and when the phase changed.
    bool consume(const QString &line);
    const ShellProgress &state() const { return m_state; }

private:
    bool readProgress(const QString &line);
    bool readPhase(const QString &line);

    ShellProgress m_state;
};

} // namespace tovra
