#include "TovraCore/Store/BackupJob.h"

#include <QDir>

namespace tovra {

QString BackupScope::summary() const
{
    if (const auto *schemas = std::get_if<Schemas>(&content))
        return schemas->names.size() == 1 ? schemas->names.first()
                                          : QString::number(schemas->names.size()) + " databases";
    if (const auto *part = std::get_if<Tables>(&content))
        return QString::number(part->tables.size()) + (part->tables.size() == 1 ? " table in " : " tables in ")
               + part->schema;
    return "Entire server";
}

QJsonObject BackupScope::toJSON() const
{
    if (const auto *schemas = std::get_if<Schemas>(&content))
        return {{"schemas", JSON::object({{"_0", schemas->names}})}};
    if (const auto *part = std::get_if<Tables>(&content))
        return {{"tables", JSON::object({{"schema", part->schema}, {"tables", part->tables}})}};
    return {{"instance", QJsonObject()}};
}

BackupScope BackupScope::fromJSON(const JSON::Fields &fields)
{
    const auto [name, payload] = fields.oneOf({"instance", "schemas", "tables"});
    if (name == "schemas")
        return {Schemas{payload.required<QStringList>("_0")}};
    if (name == "tables")
        return {Tables{payload.required<QString>("schema"), payload.required<QStringList>("tables")}};
    return {Instance{}};
}

QJsonObject RetentionPolicy::toJSON() const
{
    return {{"keepLast", keepLast}};
}

RetentionPolicy RetentionPolicy::fromJSON(const JSON::Fields &fields)
{
    return {fields.required<int>("keepLast")};
}

QString BackupJob::slug() const
{
    std::u32string text = name.toLower().replace(' ', '-').toStdU32String();
    std::erase_if(text,
                  [](char32_t c) { return !QChar::isLetterOrNumber(c) && !QChar::isMark(c) && c != '-' && c != '_'; });
    return text.empty() ? uuidFileName(id) : QString::fromStdU32String(text);
}

QString BackupJob::jobFolder() const
{
    return QDir(destination).filePath(slug());
}

QString BackupJob::destinationLabel() const
{
    return cloud ? cloud->displayURL(cloud->jobPrefix(slug())) : jobFolder();
}

QJsonObject BackupJob::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"name", name},
        {"connectionID", connectionID},
        {"scope", scope},
        {"destination", destination},
        {"options", options},
        {"schedule", schedule},
        {"retention", retention},
        {"enabled", enabled},
        {"cloud", cloud},
    });
}

BackupJob BackupJob::fromJSON(const JSON::Fields &fields)
{
    BackupJob job;
    fields.read("id", job.id);
    fields.read("name", job.name);
    fields.read("connectionID", job.connectionID);
    fields.read("scope", job.scope);
    fields.read("destination", job.destination);
    fields.read("options", job.options);
    fields.read("schedule", job.schedule);
    fields.read("retention", job.retention);
    fields.read("enabled", job.enabled);
    fields.read("cloud", job.cloud);
    return job;
}

} // namespace tovra
