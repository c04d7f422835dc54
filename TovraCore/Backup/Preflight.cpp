#include "TovraCore/Backup/Preflight.h"

#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/MySQLShell/MySQLShell.h"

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

void checkServer(Checks &checks, MySQLClient &client, const DumpInfo &dump)
{
    const TextRow row = client.strings("SELECT @@version, @@local_infile").at(0);
    const QString version = row[0].value_or("?");
    checks.push_back({"Connected to MySQL " + version, client.profile().displayName(), ok});
    if (row[1] == "1")
        checks.push_back({"local_infile is ON", "Parallel data loading is allowed.", ok});
    else
        checks.push_back({"local_infile is OFF",
                          "MySQL Shell loads data with LOAD DATA LOCAL INFILE, which the server currently rejects.",
                          blocker, "SET GLOBAL local_infile = ON"});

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

void checkExisting(Checks &checks, MySQLClient &client, const DumpInfo &dump, const QString &target)
{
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
        checks.push_back({counted(found.size(), "database") + " already exist", found.join(", "), warning});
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
    if (!dump.complete)
        checks.push_back(
            {"Dump is incomplete", "@.done.json is missing — this dump may have been interrupted.", blocker});
    checkShell(checks);
    try {
        const auto client = RestorePlanner::connect(profile, stop);
        checkServer(checks, *client, dump);
        if (options.skipBinlog)
            checkBinlog(checks, *client);
        checkExisting(checks, *client, dump, options.targetSchema);
    } catch (const std::exception &error) {
        checks.push_back({"Can't connect", errorText(error), blocker});
    }
    return checks;
}

} // namespace tovra::Preflight
