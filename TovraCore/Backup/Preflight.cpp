#include "TovraCore/Backup/Preflight.h"

#include "TovraCore/Backup/DumpReading.h"
#include "TovraCore/Backup/RestoreEngine.h"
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

QString familyName(const ServerFlavor &flavor)
{
    return flavor.isMariaDB ? "MariaDB" : "MySQL";
}

/// "MySQL 8.0.36", or the text as it stands when it names no version.
QString versionName(const ServerFlavor &flavor, const QString &text)
{
    return flavor.version.isNull() ? text : familyName(flavor) + ' ' + flavor.version.toString();
}

void checkVersion(Checks &checks, const DumpInfo &dump, const ServerFlavor &target)
{
    if (!dump.serverVersion)
        return;
    const ServerFlavor source = ServerFlavor::parse(*dump.serverVersion);
    const bool otherFamily = !source.version.isNull() && source.isMariaDB != target.isMariaDB;
    if (!otherFamily && source.version.majorVersion() == target.version.majorVersion() && !source.version.isNull())
        return;
    const QString title =
        "Version change " + versionName(source, *dump.serverVersion) + " → " + versionName(target, "?");
    checks.push_back({title,
                      otherFamily ? familyName(source) + " and " + familyName(target)
                                        + " differ in their character sets, collations and SQL; the preflight checks "
                                          "those this dump uses. Enable “Ignore version” if MySQL Shell refuses."
                                  : "Cross-version loads usually work; enable “Ignore version” if MySQL Shell refuses.",
                      warning});
}

/// What reading the dump through found wrong, before the server is asked anything.
void checkDumpFiles(Checks &checks, const DumpReading &reading)
{
    if (reading.damage.isEmpty())
        return;
    const qsizetype shown = 4;
    QString detail = reading.damage.mid(0, shown).join(' ');
    if (reading.damage.size() > shown)
        detail += " And " + counted(reading.damage.size() - shown, "other fault") + '.';
    checks.push_back({"Dump is damaged", detail + " Loading it would stop part-way.", blocker});
}

/// A table whose character set or collation the server lacks is refused, and the load stops there.
void checkCollations(Checks &checks, MySQLClient &client, const DumpReading &reading)
{
    const ServerCollations server = ServerCollations::fromRows(client.strings("SHOW COLLATION"));
    QStringList sets, collations;
    for (const QString &name : reading.characterSets) {
        if (!server.hasCharacterSet(name))
            sets << name;
    }
    for (const QString &name : reading.collations) {
        if (!server.hasCollation(name))
            collations << name;
    }
    sets.sort();
    collations.sort();
    const QString where = client.profile().displayName();
    if (!sets.isEmpty())
        checks.push_back({(sets.size() == 1 ? "Character set missing: " : "Character sets missing: ") + listed(sets),
                          "The dump's definitions use " + listed(sets) + ", which " + where
                              + " doesn't have, so the server would refuse those tables.",
                          blocker});
    if (!collations.isEmpty())
        checks.push_back(
            {(collations.size() == 1 ? "Collation missing: " : "Collations missing: ") + listed(collations),
             "The dump's definitions use " + listed(collations) + ", which " + where
                 + " doesn't have, so the server would refuse those tables.",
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

    checkVersion(checks, dump, flavor);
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
    // The advice on existing tables is void where they are dropped first, or where the load passes over them, as
    // it does over what it made itself before it was interrupted.
    if (!target.isEmpty() && (options.replaceExisting || options.ignoreExistingObjects))
        return;
    if (RestoreEngine::canResume(dump.location, client.profile(), options))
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
    DumpReading reading;
    try {
        reading = DumpReading::read(dump.location, options.includeSchemas, stop);
        checkDumpFiles(checks, reading);
    } catch (const std::exception &error) {
        checks.push_back({"Can't read the dump", errorText(error), blocker});
    }
    try {
        const auto client = RestorePlanner::connect(profile, stop);
        checkServer(checks, *client, dump);
        checkCollations(checks, *client, reading);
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
