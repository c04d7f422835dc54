#pragma once

#include "Tovra/Model/AppModel.h"

namespace tovra {

/// What the About window tells and copies for problem reports.
struct SystemInfo
{
    QString version;
    QString build;
    std::optional<QString> commit;
    std::optional<QString> buildDate;
    QString system;    ///< such as "Debian GNU/Linux 12 (bookworm)"
    QString processor; ///< such as "AMD Ryzen 7 5800X 8-Core Processor"
    AppModel::ShellStatus shell;
    AIConfig ai;
    /// The active connection's @@version, when it is connected and has told it.
    QString serverVersion;

    /// The build options, this computer, and the model's state now.
    static SystemInfo current(AppModel &app);

    /// Four lines without a final line feed: the build, the system and processor, MySQL Shell and the assistant;
    /// a fifth names the server when it is known.
    QString text() const;
};

} // namespace tovra
