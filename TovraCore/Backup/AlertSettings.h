#pragma once

#include "TovraCore/Base/JSON.h"

namespace tovra {

/// Which finished backups are reported, and how. Failed scheduled runs always qualify.
struct AlertSettings
{
    QString webhookURL; ///< a secret: whoever has it can post to the channel
    bool macNotification = true;
    bool onSuccess = false;
    bool manualRuns = false;

    /// "alerts.json" in the data folder, which only the user can read.
    static QString path();
    /// The defaults when the file is missing or damaged.
    static AlertSettings load();
    /// The defaults only when the file is missing. A file that exists and can't be read throws
    /// "<path> can't be read: <reason>".
    static AlertSettings loadExisting();
    /// Throws when the file cannot be written. A damaged file is first set aside, as "<path>.damaged-<time>".
    void save() const;

    QJsonObject toJSON() const;
    /// Every key may be missing.
    static AlertSettings fromJSON(const JSON::Fields &fields);
    bool operator==(const AlertSettings &) const = default;
};

} // namespace tovra
