#include "TovraCore/Backup/LegacyMigration.h"

#include "TovraCore/Backup/Scheduler.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Store/Stores.h"

#include <QDir>

#include <filesystem>

namespace tovra::LegacyMigration {

namespace {

// The whole takeover once it is done; the part that is files, settings and schedules until then.
constexpr SettingKey<bool> hasRun{"migratedFromDorv.v1"};
constexpr SettingKey<bool> hasMovedFiles{"migratedFilesFromDorv.v1"};
const QString oldPrefix = "app.dorv";

bool succeeds(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool copyDataFolder()
{
    namespace fs = std::filesystem;
    const QDir old(TovraPaths::userDataFolder() + "/Dorv");
    if (TovraPaths::isOverridden() || !old.exists())
        return false;

    bool copied = false;
    for (const QString &name : old.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = TovraPaths::child(name);
        if (QFileInfo::exists(target))
            continue;
        // Under a scratch name until it is whole, so that a copy cut short is made again rather than kept.
        const QString scratch = TovraPaths::child(".copying-" + name);
        const bool whole = succeeds([&] {
            Files::makeFolder(TovraPaths::root(), Files::Access::owner);
            Files::removeTree(scratch);
            fs::copy(old.filePath(name).toStdString(), scratch.toStdString(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            fs::rename(scratch.toStdString(), target.toStdString());
        });
        if (!whole)
            Files::removeTree(scratch);
        copied |= whole;
    }
    return copied;
}

int copyPreferences()
{
    const QString path = TovraPaths::userConfigFolder() + '/' + oldPrefix + ".app/settings.json";
    QJsonObject old;
    if (QFileInfo::exists(path))
        succeeds([&] { old = JSON::parse(Files::read(path)).toObject(); });

    int count = 0;
    for (const QString &key : old.keys()) {
        if (!Settings::shared().contains(key)) {
            Settings::shared().setValue(key, old.value(key));
            ++count;
        }
    }
    return count;
}

/// The number copied, and whether every old secret could be read: one in a keyring that is locked for now stays
/// for a later start.
std::pair<int, bool> copySecrets()
{
    int count = 0;
    bool whole = true;
    for (const QString kind : {".mysql", ".ssh", ".cloud", ".ai"}) {
        const QString from = oldPrefix + kind, to = "app.tovra" + kind;
        QStringList accounts;
        whole &= succeeds([&] { accounts = Keychain::accounts(from); });
        for (const QString &account : accounts) {
            std::optional<QString> present, secret;
            whole &= succeeds([&] {
                present = Keychain::readPassword(to, account);
                if (!present)
                    secret = Keychain::readPassword(from, account);
            });
            if (secret)
                count += succeeds([&] { Keychain::setPassword(*secret, to, account); });
        }
    }
    return {count, whole};
}

int replaceAgents(const QString &cliPath)
{
    const QString oldAgent = oldPrefix + ".backup.";
    QStringList old;
    for (const QString &label : Agents::labels()) {
        if (label.startsWith(oldAgent))
            old << label;
    }
    if (old.isEmpty())
        return 0;
    // Each job's new agent is installed first, and its old one goes only once that is in place: an install that
    // fails leaves the old schedule running. An old agent of a job that is gone goes at once.
    QSet<QString> kept;
    for (const BackupJob &job : Stores::jobs().load()) {
        const QString label = oldAgent + uuidFileName(job.id);
        if (!succeeds([&] { Scheduler::sync(job, cliPath); }))
            kept << label;
    }
    int count = 0;
    for (const QString &label : old) {
        if (!kept.contains(label) && succeeds([&] { Agents::remove(label); }))
            ++count;
    }
    return count;
}

} // namespace

std::optional<Report> runIfNeeded(const QString &cliPath)
{
    if (Settings::shared().get(hasRun) || Settings::shared().get(hasMovedFiles))
        return std::nullopt;
    const bool copiedFolder = copyDataFolder();
    const int preferences = copyPreferences();
    const Report report{copiedFolder, preferences, 0, replaceAgents(cliPath)};
    Settings::shared().set(hasMovedFiles, true);
    return report;
}

std::optional<int> copySecretsIfNeeded()
{
    if (Settings::shared().get(hasRun))
        return std::nullopt;
    int copied = 0;
    bool whole = false;
    // Whoever reads a secret meanwhile waits for its copy.
    Keychain::exclusively([&] { std::tie(copied, whole) = copySecrets(); });
    // A keyring that couldn't be asked would leave old secrets behind for good, so the next start asks again.
    // Nothing is copied twice: each step skips what is there already.
    if (whole)
        Settings::shared().set(hasRun, true);
    return copied;
}

} // namespace tovra::LegacyMigration
