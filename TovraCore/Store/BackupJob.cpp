#include "TovraCore/Store/BackupJob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTextBoundaryFinder>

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

namespace {

/// The longest file name, in bytes, that the file systems we write to take.
constexpr qsizetype longestFileName = 255;

/// Within the limit, cut between two characters as the reader sees them, and told apart from any other long name
/// with the same start by a digest of the whole.
QString withinFileNameLimit(const QString &name)
{
    if (name.toUtf8().size() <= longestFileName)
        return name;
    const QString digest = '-' + QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    const qsizetype room = longestFileName - digest.size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype cut = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0 && name.left(next).toUtf8().size() <= room;
         next = graphemes.toNextBoundary())
        cut = next;
    return cut == 0 ? digest.mid(1) : name.left(cut) + digest;
}

} // namespace

QString BackupJob::slug() const
{
    std::u32string text = name.toLower().replace(' ', '-').toStdU32String();
    std::erase_if(text,
                  [](char32_t c) { return !QChar::isLetterOrNumber(c) && !QChar::isMark(c) && c != '-' && c != '_'; });
    return text.empty() ? uuidFileName(id) : withinFileNameLimit(QString::fromStdU32String(text));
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
