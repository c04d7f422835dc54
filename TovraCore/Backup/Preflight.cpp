#include "TovraCore/Backup/Preflight.h"

#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/DiskSpace.h"

#include <QDir>
#include <QFileInfo>

namespace tovra::Preflight {

using enum PreflightCheck::Level;
using Checks = std::vector<PreflightCheck>;

namespace {

void checkShell(Checks &checks)
{
    try {
        MySQLShell::locate();
    } catch (const Error &) {
        checks.push_back({"MySQL Shell missing", TovraError::shellNotFound().message(), blocker});
    }
}

void checkProfile(Checks &checks, const ConnectionProfile &profile)
{
    if (profile.readOnly)
        checks.push_back({"Read-only connection",
                          profile.displayName()
                              + " is set to read-only, and a restore writes. Choose another "
                                "connection, or clear “Read-only” in its settings.",
                          blocker});
}

void checkServer(Checks &checks, MySQLClient &client, const DumpInfo &dump)
{
    const TextRow row = client.strings("SELECT @@version, @@local_infile, @@read_only").at(0);
    const QString version = row[0].value_or("?");
    const ServerFlavor &flavor = client.flavor();
    checks.push_back({"Connected to " + QString(flavor.isMariaDB ? "MariaDB " : "MySQL ") + flavor.version.toString(),
                      client.profile().displayName() + " · " + version, ok});
    if (row[1] == "1")
        checks.push_back({"local_infile is ON", "Parallel data loading is allowed.", ok});
    else
        checks.push_back({"local_infile is OFF",
                          "MySQL Shell loads data with LOAD DATA LOCAL INFILE, which the server currently rejects.",
                          blocker, "SET GLOBAL local_infile = ON", "SET GLOBAL local_infile = OFF"});
    if (row[2] == "1")
        checks.push_back(
            {"Server is read-only", "read_only is ON, so the server refuses the restore's writes.", blocker});

    const QString dumpMajor = dump.serverVersion.value_or(QString()).section('.', 0, 0, QString::SectionSkipEmpty);
    if (!version.startsWith(dumpMajor))
        checks.push_back({"Version change " + *dump.serverVersion + " → " + version,
                          "Cross-version loads usually work; enable “Ignore version” if MySQL Shell refuses.",
                          warning});
}

void checkBinlog(Checks &checks, MySQLClient &client)
{
    try {
        client.query("SET SESSION sql_log_bin = @@SESSION.sql_log_bin");
    } catch (const Error &) {
        checks.push_back({PreflightCheck::binlogTitle,
                          "This account can't change sql_log_bin (needs SESSION_VARIABLES_ADMIN), so Tovra restores "
                          "with binary logging on. It works, just slower — and replicas will receive the data.",
                          warning});
    }
}

/// A replica that reads the binary log would miss whatever the restore kept out of it.
void checkReplicas(Checks &checks, MySQLClient &client)
{
    if (client.strings("SELECT @@log_bin").at(0)[0] != "1")
        return;
    size_t replicas = 0;
    for (const char *sql : {"SHOW REPLICA HOSTS", "SHOW SLAVE HOSTS"}) {
        try {
            replicas = client.strings(sql).size();
            break;
        } catch (const Error &) {
            // Older servers know only the second name; an account without the right sees neither.
        }
    }
    if (replicas > 0)
        checks.push_back({PreflightCheck::replicasTitle,
                          counted(qint64(replicas), "replica") + (replicas == 1 ? " reads" : " read")
                              + " this server's binary log. The restore keeps it on, so that they get the data too.",
                          warning});
}

/// The safety dump goes to a folder on this machine, before anything is dropped.
void checkSafetySpace(Checks &checks, MySQLClient &client, const DumpInfo &dump, const RestoreOptions &options)
{
    if (!options.replaceExisting || options.safetyBackupFolder.isEmpty())
        return;
    const TargetSchemas existing = RestorePlanner::schemas(client);
    qint64 needed = 0;
    for (const QString &name : RestorePlanner::targetSchemas(dump.schemas, options)) {
        if (const auto schema = existing.find(name))
            needed += schema->bytes;
    }
    QString folder = options.safetyBackupFolder;
    while (!QFileInfo::exists(folder) && QFileInfo(folder).dir().path() != folder)
        folder = QFileInfo(folder).dir().path();
    const auto available = DiskSpace::available(folder);
    if (available && *available < needed)
        checks.push_back({"Too little space for the safety backup",
                          byteCount(*available) + " free in " + options.safetyBackupFolder
                              + ", and the data to "
                                "back up takes up to "
                              + byteCount(needed) + ".",
                          blocker});
}

void checkExisting(Checks &checks, MySQLClient &client, const DumpInfo &dump, const RestoreOptions &options)
{
    const QString &target = options.targetSchema;
    // The advice on existing tables is void where they are dropped first, or where the load passes over them.
    if (!target.isEmpty() && (options.replaceExisting || options.ignoreExistingObjects))
        return;
    const QStringList wanted = target.isEmpty() ? dump.schemas : QStringList{target};
    const auto sensitivity = client.foldsNameCase() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList found;
    for (const TextRow &row : client.strings("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY 1")) {
        if (row[0] && wanted.contains(*row[0], sensitivity))
            found << *row[0];
    }
    if (found.isEmpty())
        return;
    if (target.isEmpty())
        checks.push_back({counted(found.size(), "database") + " already exist", listed(found), warning});
    else
        checks.push_back({'`' + target + "` already exists",
                          "Existing tables with the same names will cause the load to stop unless “Ignore existing "
                          "objects” is on.",
                          warning});
}

} // namespace

Checks restore(const DumpInfo &dump, const ConnectionProfile &profile, const RestoreOptions &options,
               std::stop_token stop)
{
    Checks checks;
    checkProfile(checks, profile);
    if (!dump.complete)
        checks.push_back(
            {"Dump is incomplete", "@.done.json is missing — this dump may have been interrupted.", blocker});
    checkShell(checks);
    try {
        const auto client = RestorePlanner::connect(profile, stop);
        checkServer(checks, *client, dump);
        if (options.skipBinlog)
            checkBinlog(checks, *client);
        checkReplicas(checks, *client);
        checkExisting(checks, *client, dump, options);
        checkSafetySpace(checks, *client, dump, options);
    } catch (const std::exception &error) {
        checks.push_back({"Can't connect", errorText(error), blocker});
    }
    return checks;
}

} // namespace tovra::Preflight
