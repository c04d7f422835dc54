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
    /// Throws when the file cannot be written.
    void save() const;

    QJsonObject toJSON() const;
    /// Every key may be missing.
    static AlertSettings fromJSON(const JSON::Fields &fields);
    bool operator==(const AlertSettings &) const = default;
};

} // namespace tovra
