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

std::optional<RestoreOptions> keptOptions(const QString &progress)
{
    const QJsonObject saved = QJsonDocument::fromJson(contentOf(optionsFile(progress))).object();
    if (saved.isEmpty())
        return std::nullopt;
    return RestoreOptions::fromJSON(JSON::Fields(saved["options"].toObject()));
}

/// The options of the replacing load that left this progress, which name the safety dump of what it replaced.
std::optional<RestoreOptions> interruptedReplace(const QString &progress)
{
    if (QFileInfo(progress).size() <= 0)
        return std::nullopt;
    const auto kept = keptOptions(progress);
    return kept && kept->replaceExisting ? kept : std::nullopt;
}

QString backedUpNote(const QString &safetyDump)
{
    return safetyDump.isEmpty() ? QString() : "Previous data was backed up to " + safetyDump + " before replacing.";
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

/// Runs MySQL Shell's load, once more with the binary log on where the account may not turn it off. Throws the
/// loader's own error.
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
        throw TovraError::shellFailed(result.exitCode, result.errorMessage.value_or("Restore failed."));
    if (options.loadUsers)
        noteSkippedGrants(record, result.skippedGrants);
}

/// The loader's error, and whether the screen will offer to carry the load on.
[[noreturn]] void failLoad(const Error &error, const DumpLocation &dump, const ConnectionProfile &profile,
                           const RestoreOptions &options, const QString &outcome = {})
{
    QString text = errorText(error);
    if (!outcome.isEmpty())
        text += ' ' + outcome;
    if (canResume(dump, profile, options))
        text += " Progress was saved — you can resume.";
    throw TovraError::shellFailed(-1, text);
}

/// After a load that failed in place of what it replaced: loads the safety dump back and says what the server now
/// holds, as read back from it. Forgets the failed load's progress once it has begun to clear it away.
QString putBack(const Replacement &replacement, const QString &safetyDump, const DumpLocation &dump,
                const ConnectionProfile &profile, const RestoreOptions &options, RunRecord &record,
                const RunContext &context)
{
    const DumpLocation safety{safetyDump};
    RestoreOptions again{.threads = options.threads,
                         .deferIndexes = options.deferIndexes,
                         .analyzeTables = options.analyzeTables,
                         .skipBinlog = options.skipBinlog,
                         .startOver = true};
    try {
        forgetProgress(progressFile(dump, profile, options));
        replacement.clearFailedLoad();
        context.announce("Loading back the data that was there before");
        forgetProgress(progressFile(safety, profile, again));
        load(safety, profile, again, record, context);
        forgetProgress(progressFile(safety, profile, again));
        if (replacement.isAsBefore()) {
            const QString subject = replacement.subject();
            return "The data backed up before replacing was loaded back, so " + subject
                   + (subject.endsWith(" are") ? " as they were." : " as it was.");
        }
        return "The data backed up before replacing was loaded back, but the server doesn't hold all of it: the "
               "previous data is in "
               + safetyDump + '.';
    } catch (const std::exception &failure) {
        return "Loading back the data backed up before replacing failed too (" + errorText(failure)
               + "): the previous data is in " + safetyDump + '.';
    }
}

void restore(const DumpLocation &dump, const ConnectionProfile &profile, RestoreOptions options, RunRecord &record,
             const RunContext &context)
{
    if (profile.readOnly)
        throw TovraError::readOnly("restoring writes to the server.");
    TovraPaths::ensure();

    const QString progress = progressFile(dump, profile, options);
    // What an interrupted replace left is the restore's own, and its safety dump holds what was there before.
    const auto interrupted = interruptedReplace(progress);
    QString safetyDump = interrupted ? interrupted->safetyBackupFolder : QString();
    std::optional<Replacement> replacement;
    if (options.replaceExisting) {
        const DumpInfo info = inspect(dump, context.stop);
        replacement.emplace(info, profile, options, context);
        // A database that the interrupted replace didn't reach holds the user's data, which its copy lacks.
        if (!interrupted || !RestorePlanner::replacedBefore(replacement->schemas(), info.schemas, *interrupted))
            safetyDump = replacement->backUp();
        appendNote(record, backedUpNote(safetyDump));
        forgetProgress(progress);
        replacement->drop();
    } else {
        if (options.startOver)
            forgetProgress(progress);
        appendNote(record, backedUpNote(safetyDump));
    }
    // Progress of a load that wrote other objects would make this one pass over some of its own.
    if (!canResume(dump, profile, options)) {
        forgetProgress(progress);
        RestoreOptions kept = options;
        // A resume of a replacing load finishes it, and its messages point at the data that was there before.
        if (replacement || interrupted) {
            kept.replaceExisting = true;
            kept.safetyBackupFolder = safetyDump;
        }
        keepOptions(dump, profile, kept);
    }
    try {
        load(dump, profile, options, record, context);
    } catch (const Error &error) {
        if (TovraError::is(error, TovraError::Kind::cancelled))
            throw;
        const bool replaced = replacement && replacement->replacesAnything();
        if (replaced && !safetyDump.isEmpty())
            failLoad(error, dump, profile, options,
                     putBack(*replacement, safetyDump, dump, profile, options, record, context));
        if (replaced)
            failLoad(error, dump, profile, options,
                     "What it replaced was deleted without a copy, so " + replacement->subject()
                         + " left with what the load had reached.");
        failLoad(error, dump, profile, options);
    }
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
        context,
        [&](RunRecord &record) {
            try {
                restore(dump, profile, options, record, context);
            } catch (const Error &error) {
                // Only where the screen will offer to carry the load on.
                if (TovraError::is(error, TovraError::Kind::cancelled) && canResume(dump, profile, options))
                    record.message =
                        "Progress was saved — resume any time." + (record.message ? ' ' + *record.message : QString());
                throw;
            }
        },
        "Stopped.");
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
    const auto kept = keptOptions(progress);
    return !kept || loadShape(*kept) == loadShape(options);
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
