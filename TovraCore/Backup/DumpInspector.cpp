#include "TovraCore/Backup/DumpInspector.h"

#include "TovraCore/Platform/Files.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

namespace tovra::DumpInspector {

namespace {

std::optional<QByteArray> contentOf(const QString &path)
{
    try {
        return Files::read(path);
    } catch (const Error &) {
        return std::nullopt;
    }
}

/// Other versions of MySQL Shell write other things, so a value of the wrong type counts as missing.
template <class T>
std::optional<T> lenient(const QJsonValue &value)
{
    try {
        return JSON::decode<T>(value);
    } catch (const JSON::DecodingError &) {
        return std::nullopt;
    }
}

std::optional<QMap<QString, QStringList>> tablesBySchema(const QJsonValue &bytesBySchema)
{
    if (!bytesBySchema.isObject())
        return std::nullopt;
    QMap<QString, QStringList> tables;
    const QJsonObject schemas = bytesBySchema.toObject();
    for (auto schema = schemas.begin(); schema != schemas.end(); ++schema) {
        if (!schema->isObject())
            return std::nullopt;
        tables[schema.key()] = schema->toObject().keys();
    }
    return tables;
}

std::optional<qint64> tableCount(const std::optional<QMap<QString, QStringList>> &tables)
{
    if (!tables)
        return std::nullopt;
    qint64 count = 0;
    for (const QStringList &names : *tables)
        count += names.size();
    return count;
}

/// The dump format has its own version; the shell names itself as "mysqlsh Ver 8.1.1 for Linux on x86_64 …".
std::optional<QString> shellVersion(const QJsonObject &meta)
{
    static const QRegularExpression version(R"(\bVer\s+(\d+(\.\d+)*))");
    const QRegularExpressionMatch match = version.match(lenient<QString>(meta["dumper"]).value_or(QString()));
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

/// The shell records the options it was given, where the compression may carry its level: "zstd;level=1".
std::optional<QString> compression(const QJsonObject &meta)
{
    const auto chosen = lenient<QString>(meta["options"].toObject()["compression"]);
    const auto text = chosen ? chosen : lenient<QString>(meta["compression"]);
    return text ? std::optional(text->section(';', 0, 0).trimmed()) : std::nullopt;
}

QDateTime dumpDate(const QString &begin, const QString &name, const QDateTime &fallback)
{
    if (const auto date = parseShellDate(begin))
        return *date;
    if (const auto stamp = DumpName::parse(name); stamp && stamp->counter == 1 && stamp->time.isValid())
        return stamp->time;
    return fallback.isValid() ? fallback : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

DumpInfo inspect(const QString &folder)
{
    const DumpLocation location{folder};
    const QDir files(folder);
    const auto meta = folder.isEmpty() ? std::nullopt : contentOf(files.filePath(metadataFile));
    if (!meta)
        throw TovraError::invalidDump("no @.json metadata in " + location.name());

    const QByteArray done = contentOf(files.filePath(completionFile)).value_or(QByteArray());
    DumpInfo dump = parse(*meta, done, location, QFileInfo(folder).birthTime());
    const QStringList stems = schemaStems(*meta);
    for (const QFileInfo &file : files.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isOwnFile(file.fileName(), stems))
            dump.diskBytes += file.size();
    }
    dump.hasUsers |= files.exists(usersFile);
    dump.hasChecksums = files.exists(checksumsFile);
    return dump;
}

bool marksCompletion(const QByteArray &done)
{
    return QJsonDocument::fromJson(done).isObject();
}

DumpInfo parse(const QByteArray &meta, const QByteArray &done, const DumpLocation &location,
               const QDateTime &fallbackDate)
{
    const QJsonValue start = JSON::parse(meta);
    if (!start.isObject())
        throw TovraError::invalidDump("unreadable @.json in " + location.name());
    const QJsonObject end = QJsonDocument::fromJson(done).object();
    const auto tables = tablesBySchema(end["tableDataBytes"]);
    return {
        .location = location,
        .date = dumpDate(start["begin"].toString(), location.name(), fallbackDate),
        .complete = marksCompletion(done),
        .schemas = lenient<QStringList>(start["schemas"]).value_or(QStringList()),
        .serverVersion = lenient<QString>(start["serverVersion"]),
        .shellVersion = shellVersion(start.toObject()),
        .dumpType = lenient<QString>(start["origin"]),
        .compression = compression(start.toObject()),
        .dataBytes = lenient<qint64>(end["dataBytes"]),
        .hasUsers = !start["users"].toArray().isEmpty(),
        .tableCount = tableCount(tables),
        .tables = tables.value_or(QMap<QString, QStringList>()),
    };
}

std::optional<QDateTime> parseShellDate(const QString &text)
{
    const bool isPlain = text.mid(10, 1) == " ";
    const QDateTime time = QDateTime::fromString(isPlain ? text.left(19).replace(' ', 'T') + 'Z' : text, Qt::ISODate);
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return time;
}

QStringList schemaStems(const QByteArray &meta)
{
    const QJsonObject start = QJsonDocument::fromJson(meta).object();
    QStringList stems = lenient<QStringList>(start["schemas"]).value_or(QStringList());
    for (const QJsonValue &stem : start["basenames"].toObject()) {
        if (stem.isString())
            stems << stem.toString();
    }
    return stems;
}

bool isOwnFile(const QString &name, const QStringList &stems)
{
    return name.startsWith("@.") || std::ranges::any_of(stems, [&](const QString &stem) {
               return !stem.isEmpty() && name.size() > stem.size() && name.startsWith(stem)
                      && (name[stem.size()] == '.' || name[stem.size()] == '@');
           });
}

} // namespace tovra::DumpInspector
