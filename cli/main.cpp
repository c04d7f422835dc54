#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/Memory.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Store/Stores.h"
#include "cli/StopOnSignal.h"

#include <QCoreApplication>

#include <csignal>

using namespace tovra;

namespace {

/// Flushed at once, since a scheduled run's output is a log that somebody may be watching.
void print(const QString &line, FILE *stream = stdout)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, bytes.size(), stream);
    fflush(stream);
}

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString("yyyy-MM-dd HH:mm:ss") + " +0000";
}

QString stamped(const QString &text)
{
    return '[' + timeText(QDateTime::currentDateTimeUtc()) + "] " + text;
}

template <class Record>
std::optional<Record> withID(const std::vector<Record> &records, const QUuid &id)
{
    const auto found = std::ranges::find(records, id, &Record::id);
    return found == records.end() ? std::nullopt : std::optional(*found);
}

/// One line per phase and ten percent.
ProgressSink progressPrinter()
{
    return [last = QString()](const ShellProgress &progress) mutable {
        const int percent = int(progress.fraction.value_or(0) * 10) * 10;
        const QString step = "  " + progress.phase + ' ' + QString::number(percent) + '%';
        if (std::exchange(last, step) != step)
            print(step + ' ' + progress.throughput.value_or(QString()));
    };
}

void runJob(const QString &idText)
{
    const auto id = parseUUID(idText);
    if (!id)
        throw Error("usage: tovra-cli run <job-id>");
    const auto job = withID(Stores::jobs().loadExisting(), *id);
    if (!job)
        throw Error("No job " + uuidText(*id) + '.');
    const auto profile = withID(Stores::connections().loadExisting(), job->connectionID);
    if (!profile)
        throw Error("Job " + job->name + " points at a deleted connection.");
    if (!profile->enabled)
        return print(stamped("Skipped " + job->name + ": connection " + profile->displayName() + " is inactive"));

    // A reader that goes away must not end the backup.
    signal(SIGPIPE, SIG_IGN);
    const StopOnSignal stop;
    print(stamped("Starting " + job->name + " → " + job->destinationLabel()));
    const RunRecord record = BackupEngine::run(*job, *profile, true, {stop.token(), progressPrinter()});
    SSHTunnelPool::shared().closeAll();

    if (record.status != RunRecord::Status::succeeded)
        throw Error(stamped(rawValue(record.status) + ": " + record.message.value_or(QString())));
    const QString size = record.bytes ? byteCount(*record.bytes) : QString();
    const QString figures = size + " in " + QString::number(qint64(record.duration().value_or(0))) + 's';
    // Such as old dumps that could not be pruned: the backup is there, but something needs the user.
    if (record.message)
        return print(stamped("Warning: " + *record.message + " (backed up " + figures + ')'));
    print(stamped("Done " + figures));
}

void listJobs()
{
    const std::vector<ConnectionProfile> profiles = Stores::connections().loadExisting();
    for (const BackupJob &job : Stores::jobs().loadExisting()) {
        const auto profile = withID(profiles, job.connectionID);
        const QStringList fields{uuidText(job.id), job.name, '[' + job.schedule.summary() + ']',
                                 profile ? profile->displayName() : "?", job.scope.summary()};
        print(fields.join("  "));
    }
}

void listHistory(const QString &countText)
{
    bool isNumber = countText.isEmpty();
    const qint64 count = isNumber ? 20 : countText.toLongLong(&isNumber);
    if (!isNumber || count <= 0)
        throw Error("history: the count must be a positive number, not \"" + countText + "\".");
    const std::vector<RunRecord> records = loadHistory(true);
    for (const RunRecord &record : records | std::views::take(count)) {
        const QStringList fields{timeText(record.startedAt), rawValue(record.kind), rawValue(record.status),
                                 record.title, record.message.value_or(QString())};
        print(fields.join("  "));
    }
}

void doctor()
{
    const QString path = MySQLShell::locate();
    print("mysqlsh: " + path + '\n' + MySQLShell::version().value_or("?"));
}

} // namespace

int main(int argc, char **argv)
{
    Memory::useAllocationPolicy();
    const QCoreApplication application(argc, argv);
    const QString command = application.arguments().value(1), argument = application.arguments().value(2);
    try {
        if (command == "run")
            runJob(argument);
        else if (command == "jobs")
            listJobs();
        else if (command == "history")
            listHistory(argument);
        else if (command == "doctor")
            doctor();
        else
            print("usage: tovra-cli run <job-id> | jobs | history [n] | doctor");
        return 0;
    } catch (const std::exception &error) {
        print(errorText(error), stderr);
        return 1;
    }
}
