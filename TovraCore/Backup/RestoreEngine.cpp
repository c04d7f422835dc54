#include "TovraCore/Backup/RestoreEngine.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Backup/Replacement.h"
#include "TovraCore/MySQLShell/ShellRun.h"
#include "TovraCore/MySQLShell/ShellScript.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCryptographicHash>
#include <QFileInfo>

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
    if (!result.succeeded)
        throw TovraError::shellFailed(result.exitCode, result.errorMessage.value_or("Restore failed.")
                                                           + " Progress was saved — you can resume.");
}

void restore(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options,
             RunRecord &record, const RunContext &context)
{
    if (profile.readOnly)
        throw TovraError::readOnly("restoring writes to the server.");
    TovraPaths::ensure();

    const QString progress = progressFile(dump, profile, options);
    if (options.replaceExisting) {
        const Replacement replacement(inspect(dump, context.stop), profile, options, context);
        appendNote(record, replacement.backUp());
        QFile::remove(progress);
        replacement.drop();
    } else if (options.startOver) {
        QFile::remove(progress);
    }
    load(dump, profile, options, record, context);
    QFile::remove(progress);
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

QString progressFile(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    QString server = profile.host + ':' + QString::number(profile.port);
    // Behind different SSH hosts, one address names different servers.
    if (profile.ssh.isUsable())
        server += " via " + profile.ssh.host + ':' + QString::number(profile.ssh.port);
    const QString key = dump.url() + '|' + server + '|' + options.targetSchema;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return TovraPaths::restoreProgress() + '/' + digest.left(24) + ".json";
}

bool canResume(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    return QFileInfo(progressFile(dump, profile, options)).size() > 0;
}

bool isBinlogPrivilegeError(const QString &text)
{
    return text.contains("sql_log_bin")
           || (text.contains("1227") && containsAny(text, {"VARIABLES_ADMIN", "BINLOG ADMIN"}, Qt::CaseInsensitive));
}

} // namespace tovra::RestoreEngine
