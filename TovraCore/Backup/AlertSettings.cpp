#include "TovraCore/Backup/AlertSettings.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

namespace tovra {

QString AlertSettings::path()
{
    return TovraPaths::child("alerts.json");
}

AlertSettings AlertSettings::load()
{
    try {
        return JSON::decode<AlertSettings>(JSON::parse(Files::read(path())));
    } catch (const Error &) {
        return {};
    }
}

void AlertSettings::save() const
{
    TovraPaths::ensure();
    Files::writeAtomically(path(), JSON::pretty(toJSON()), Files::Access::owner);
}

QJsonObject AlertSettings::toJSON() const
{
    return {{"webhookURL", webhookURL},
            {"macNotification", macNotification},
            {"onSuccess", onSuccess},
            {"manualRuns", manualRuns}};
}

AlertSettings AlertSettings::fromJSON(const JSON::Fields &fields)
{
    AlertSettings settings;
    fields.readIfPresent("webhookURL", settings.webhookURL);
    fields.readIfPresent("macNotification", settings.macNotification);
    fields.readIfPresent("onSuccess", settings.onSuccess);
    fields.readIfPresent("manualRuns", settings.manualRuns);
    return settings;
}

} // namespace tovra
