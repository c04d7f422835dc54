#include "TovraCore/Backup/AlertSettings.h"

#include "TovraCore/Store/JSONFile.h"

namespace tovra {

QString AlertSettings::path()
{
    return TovraPaths::child("alerts.json");
}

AlertSettings AlertSettings::load()
{
    try {
        return loadExisting();
    } catch (const Error &) {
        return {};
    }
}

AlertSettings AlertSettings::loadExisting()
{
    return readJSONFile<AlertSettings>(path()).value_or(AlertSettings());
}

void AlertSettings::save() const
{
    TovraPaths::ensure();
    try {
        loadExisting();
    } catch (const Error &) {
        // What a damaged file holds may still be rescued by hand. Whatever else is in the way stays, and the write
        // fails.
        if (QFileInfo(path()).isFile())
            Files::setAside(path());
    }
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
