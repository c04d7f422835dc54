#include "TovraCore/Backup/RestoreEngine.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Backup/Replacement.h"
#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/MySQLShell/ShellRun.h"
#include "TovraCore/MySQLShell/ShellScript.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace tovra::RestoreEngine {

namespace {

DumpInfo inspect(const DumpLocation &dump, std::stop_token stop)
{
    return dump.cloud ? CloudCatalog::inspect(S3Client(*dump.cloud, std::nullopt, stop), dump.path)
                      : DumpInspector::inspect(dump.path);
}

std::optional<qint64> localDataBytes(const DumpLocation &dump)
{
    try {
        return dump.cloud ? std::nullopt : DumpInspector::inspect(dump.path).dataBytes;
    } catch (const Error &) {
        return std::nullopt;
    }
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString optionsFile(const QString &progress)
{
    return progress.chopped(QStringLiteral(".json").size()) + ".options.json";
}

void forgetProgress(const QString &progress)
{
    QFile::remove(progress);
    QFile::remove(optionsFile(progress));
}

void keepOptions(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    const QJsonObject saved{{"dump", dump.url()}, {"server", serverKey(profile)}, {"options", options.toJSON()}};
    try {
        Files::writeAtomically(optionsFile(progressFile(dump, profile, options)),
                               QJsonDocument(saved).toJson(QJsonDocument::Compact));
    } catch (const Error &) {
        // Without them, a resume is still offered; it only can't be told from a new load.
    }
}

/// What decides which objects a load writes, and so whether saved progress fits it.
auto loadShape(const RestoreOptions &options)
{
    return std::tuple(options.targetSchema, options.includeSchemas, options.excludeTables, options.loadUsers);
}

void noteSkippedGrants(RunRecord &record, const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    appendNote(record, "The server refused " + counted(lines.size(), "account statement")
                           + ", which were skipped (see the log): " + lines.first().section(':', 1).trimmed()
                           + (lines.size() > 1 ? " …" : ""));
}

void load(const DumpLocation &dump, const ConnectionProfile &profile, RestoreOptions options, RunRecord &record,
          const RunContext &context)
{
    const auto attempt = [&](const QString &logName) {
        return ShellRun{ShellScript::load(dump.path, progressFile(dump, profile, options), options, dump.cloud),
                        profile, logName, dump.shellEnvironment()}
            .run(context.stop, context.onProgress);
    };

    ShellRun::Result result = attempt(uuidText(record.id));
    if (options.skipBinlog && isBinlogPrivilegeError(result.errorMessage.value_or(QString()))) {
        context.announce("Retrying with binary logging on");
        options.skipBinlog = options.startOver = false;
        result = attempt(uuidText(record.id) + "-binlog");
        if (result.succeeded)
            appendNote(record, "Binary logging stayed on: this account can't change sql_log_bin. Grant "
                               "SESSION_VARIABLES_ADMIN for faster restores.");
    }
    if (!result.succeeded) {
        const bool loadedSome = canResume(dump, profile, options);
        throw TovraError::shellFailed(result.exitCode,
                                      result.errorMessage.value_or("Restore failed.")
                                          + (loadedSome ? " Progress was saved — you can resume." : QString()));
    }
    if (options.loadUsers)
        noteSkippedGrants(record, result.skippedGrants);
}

void restore(const DumpLocation &dump, const ConnectionProfile &profile, RestoreOptions options, RunRecord &record,
             const RunContext &context)
{
    if (profile.readOnly)
        throw TovraError::readOnly("restoring writes to the server.");
    TovraPaths::ensure();

    const QString progress = progressFile(dump, profile, options);
    if (options.replaceExisting) {
        const Replacement replacement(inspect(dump, context.stop), profile, options, context);
        appendNote(record, replacement.backUp());
        forgetProgress(progress);
        replacement.drop();
    } else if (options.startOver) {
        forgetProgress(progress);
    }
    // Progress of a load that wrote other objects would make this one pass over some of its own.
    if (!canResume(dump, profile, options)) {
        forgetProgress(progress);
        keepOptions(dump, profile, options);
    }
    load(dump, profile, options, record, context);
    forgetProgress(progress);
    record.bytes = localDataBytes(dump);
}

} // namespace

RunRecord run(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options,
              const RunContext &context)
{
    return recordRun(
        {.kind = RunRecord::Kind::restore,
         .connectionID = profile.id,
         .title = title(dump, profile),
         .path = dump.url()},
        context, [&](RunRecord &record) { restore(dump, profile, options, record, context); },
        "Stopped. Progress was saved — resume any time.");
}

QString title(const DumpLocation &dump, const ConnectionProfile &profile)
{
    return "Restore " + dump.name() + " → " + profile.displayName();
}

QString serverKey(const ConnectionProfile &profile)
{
    QString server = profile.host + ':' + QString::number(profile.port);
    // Behind different SSH hosts, one address names different servers.
    if (profile.ssh.isUsable())
        server += " via " + profile.ssh.host + ':' + QString::number(profile.ssh.port);
    return server;
}

QString endpoint(const ConnectionProfile &profile)
{
    return profile.user + '@' + serverKey(profile) + (profile.ssh.isUsable() ? " as " + profile.ssh.user : QString())
           + (profile.readOnly ? " read-only" : "");
}

QString progressFile(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    const QString key = dump.url() + '|' + serverKey(profile) + '|' + options.targetSchema;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return TovraPaths::restoreProgress() + '/' + digest.left(24) + ".json";
}

bool canResume(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    const QString progress = progressFile(dump, profile, options);
    if (QFileInfo(progress).size() <= 0)
        return false;
    const QJsonObject saved = QJsonDocument::fromJson(contentOf(optionsFile(progress))).object();
    if (saved.isEmpty())
        return true;
    const RestoreOptions kept = RestoreOptions::fromJSON(JSON::Fields(saved["options"].toObject()));
    return loadShape(kept) == loadShape(options);
}

QMap<QString, RestoreOptions> savedProgress(const DumpLocation &dump, const ConnectionProfile &profile)
{
    QMap<QString, RestoreOptions> found;
    const QString url = dump.url(), server = serverKey(profile);
    const QDir folder(TovraPaths::restoreProgress());
    for (const QString &name : folder.entryList({"*.options.json"}, QDir::Files)) {
        const QJsonObject saved = QJsonDocument::fromJson(contentOf(folder.filePath(name))).object();
        if (saved["dump"].toString() != url || saved["server"].toString() != server)
            continue;
        const RestoreOptions options = RestoreOptions::fromJSON(JSON::Fields(saved["options"].toObject()));
        if (QFileInfo(progressFile(dump, profile, options)).size() > 0)
            found.insert(options.targetSchema, options);
    }
    return found;
}

bool isBinlogPrivilegeError(const QString &text)
{
    return text.contains("sql_log_bin")
           || (text.contains("1227") && containsAny(text, {"VARIABLES_ADMIN", "BINLOG ADMIN"}, Qt::CaseInsensitive));
}

} // namespace tovra::RestoreEngine
