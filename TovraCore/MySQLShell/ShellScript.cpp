#include "TovraCore/MySQLShell/ShellScript.h"

namespace tovra::ShellScript {

namespace {

QString wrap(const QJsonObject &options, const QString &utility, const QJsonArray &arguments)
{
    QString call = "util." + utility + '(';
    for (const QJsonValue &argument : arguments)
        call += json(argument) + ", ";
    return QString(R"(const opts = %1;
try {
  %2opts);
  println(%3);
} catch (e) {
  println(%4 + (e.message || String(e)));
  throw e;
}
)")
        .arg(json(options), call, json(okMarker), json(errorMarker));
}

QJsonObject withBucket(QJsonObject options, const std::optional<CloudTarget> &cloud)
{
    const QJsonObject bucket = cloud ? cloud->shellOptions() : QJsonObject();
    for (const QString &key : bucket.keys())
        options[key] = bucket[key];
    return options;
}

template <class Value>
void addUnlessEmpty(QJsonObject &options, const QString &key, const Value &value)
{
    if (!value.isEmpty())
        options[key] = JSON::encode(value);
}

QString compressionText(const DumpOptions &options)
{
    const QString name = rawValue(options.compression);
    return options.compression == Compression::none ? name
                                                    : name + ";level=" + QString::number(options.compressionLevel);
}

/// A number in the list of columns stands for a variable, @1 for 1, that takes the field.
void addImportColumns(QJsonObject &options, const TableImport &import)
{
    QJsonArray columns;
    QJsonObject decoded;
    for (const QString &name : import.columns) {
        const qint64 variable = columns.size() + 1;
        if (import.decoders.contains(name))
            decoded[name] = import.decoders[name].arg('@' + QString::number(variable));
        columns << (name.isEmpty() || decoded.contains(name) ? QJsonValue(variable) : name);
    }
    if (!columns.isEmpty())
        options["columns"] = columns;
    if (!decoded.isEmpty())
        options["decodeColumns"] = decoded;
}

} // namespace

QString json(const QJsonValue &value)
{
    return QString::fromUtf8(JSON::compact(value));
}

QString dump(const BackupScope &scope, const QString &to, const DumpOptions &options,
             const std::optional<CloudTarget> &cloud)
{
    QJsonObject opts = withBucket({{"threads", options.resolvedThreads()},
                                   {"consistent", options.consistent},
                                   {"skipConsistencyChecks", options.skipConsistencyChecks},
                                   {"showProgress", true},
                                   {"checksum", options.checksum},
                                   {"compression", compressionText(options)},
                                   {"triggers", options.includeTriggers}},
                                  cloud);
    addUnlessEmpty(opts, "bytesPerChunk", options.bytesPerChunk);
    addUnlessEmpty(opts, "maxRate", options.maxRate);
    if (options.bytesPerChunk.isEmpty())
        opts["chunking"] = false;
    if (const auto *part = std::get_if<BackupScope::Tables>(&scope.content))
        return wrap(opts, "dumpTables", {part->schema, JSON::encode(part->tables), to});

    addUnlessEmpty(opts, "excludeTables", options.excludeTables);
    opts["routines"] = options.includeRoutines;
    opts["events"] = options.includeEvents;
    if (const auto *schemas = std::get_if<BackupScope::Schemas>(&scope.content))
        return wrap(opts, "dumpSchemas", {JSON::encode(schemas->names), to});

    opts["users"] = options.includeUsers;
    return wrap(opts, "dumpInstance", {to});
}

QString load(const QString &from, const QString &progressFile, const RestoreOptions &options,
             const std::optional<CloudTarget> &cloud)
{
    QJsonObject opts = withBucket({{"threads", options.resolvedThreads()},
                                   {"showProgress", true},
                                   {"progressFile", progressFile},
                                   {"resetProgress", options.startOver},
                                   {"deferTableIndexes", rawValue(options.deferIndexes)},
                                   {"analyzeTables", options.analyzeTables ? "on" : "off"},
                                   {"skipBinlog", options.skipBinlog},
                                   {"ignoreVersion", options.ignoreVersion},
                                   {"ignoreExistingObjects", options.ignoreExistingObjects},
                                   {"loadUsers", options.loadUsers},
                                   {"handleGrantErrors", "ignore"}},
                                  cloud);
    addUnlessEmpty(opts, "schema", options.targetSchema);
    addUnlessEmpty(opts, "includeSchemas", options.includeSchemas);
    addUnlessEmpty(opts, "excludeTables", options.excludeTables);
    return wrap(opts, "loadDump", {from});
}

QString importTable(const TableImport &import, int threads)
{
    QJsonObject opts{{"schema", import.schema},
                     {"table", import.table},
                     {"dialect", import.dialect},
                     {"skipRows", import.skipHeader ? import.linesBeforeHeader + 1 : 0},
                     {"threads", std::max(threads, 1)},
                     {"showProgress", true},
                     {"replaceDuplicates", import.replaceDuplicates}};
    addImportColumns(opts, import);
    if (import.backslashIsText)
        opts["fieldsEscapedBy"] = "";
    addUnlessEmpty(opts, "linesTerminatedBy", import.lineEnd);
    return wrap(opts, "importTable", {import.file});
}

} // namespace tovra::ShellScript
