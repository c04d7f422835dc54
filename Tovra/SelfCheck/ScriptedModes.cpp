#include "Tovra/SelfCheck/ScriptedModes.h"

#include "Tovra/SelfCheck/Demo.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "Tovra/SelfCheck/UITest.h"
#include "TovraCore/Base/JSON.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

namespace tovra::ScriptedModes {

namespace {

constexpr const char *variables[] = {"TOVRA_SNAPSHOT", "TOVRA_UITEST", "TOVRA_DEMO"};

/// 127.0.0.0/8, ::1 or localhost.
bool isLoopback(const QString &host)
{
    const QString name = host.trimmed().toLower();
    if (name == "localhost" || name == "::1")
        return true;
    const QStringList parts = name.split('.');
    return parts.size() == 4 && parts[0] == "127" && std::ranges::all_of(parts, [](const QString &part) {
               bool number = false;
               return part.toInt(&number) <= 255 && number;
           });
}

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

std::optional<QString> refusal();

} // namespace

bool requested()
{
    return std::ranges::any_of(variables, [](const char *name) { return qEnvironmentVariableIsSet(name); });
}

namespace {

std::optional<QString> refusal()
{
    const QString home = qEnvironmentVariable("TOVRA_HOME");
    if (home.isEmpty())
        return "TOVRA_HOME must name a data folder of its own.";
    if (canonical(home) == canonical(TovraPaths::userDataFolder() + "/Tovra"))
        return "TOVRA_HOME is the user's own data folder.";
    if (!QFileInfo::exists(TovraPaths::connections()))
        return std::nullopt;
    std::vector<ConnectionProfile> profiles;
    try {
        profiles = JSON::decode<std::vector<ConnectionProfile>>(JSON::parse(Files::read(TovraPaths::connections())));
    } catch (const Error &error) {
        return "The saved connections can't be read: " + error.message();
    }
    for (const ConnectionProfile &profile : profiles) {
        const bool tunnelled = profile.ssh.isUsable();
        if (!isLoopback(tunnelled ? profile.ssh.host : profile.host) || (tunnelled && !isLoopback(profile.host)))
            return "The connection " + profile.displayName() + " leads away from this machine.";
    }
    return std::nullopt;
}

} // namespace

std::optional<int> refuse()
{
    if (const std::optional<QString> why = refusal()) {
        std::fprintf(stderr, "No scripted mode runs here: %s\n", qPrintable(*why));
        return 1;
    }
    if (UITest::enabled() && !UITest::isKnown(qEnvironmentVariable("TOVRA_UITEST"))) {
        UITest::log("unknown check: " + qEnvironmentVariable("TOVRA_UITEST"));
        return 2;
    }
    return std::nullopt;
}

namespace {

/// Each kept file with its bytes, or nothing where it was missing.
std::vector<std::pair<QString, std::optional<QByteArray>>> &keptStores()
{
    static std::vector<std::pair<QString, std::optional<QByteArray>>> stores;
    return stores;
}

} // namespace

void keepStores()
{
    for (const QString &path : {TovraPaths::settings(), TovraPaths::child("projects.json"),
                                TovraPaths::child("snippets.json"), TovraPaths::child("snippet-folders.json")}) {
        QFile file(path);
        keptStores().emplace_back(path, file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt);
    }
}

void putStoresBack()
{
    for (const auto &[path, bytes] : keptStores()) {
        try {
            if (bytes)
                Files::writeAtomically(path, *bytes, Files::Access::owner);
            else
                QFile::remove(path);
        } catch (const Error &error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        }
    }
    keptStores().clear();
}

std::optional<int> run(AppModel &app)
{
    try {
        if (Snapshots::outputFolder())
            return Snapshots::run(app);
        if (UITest::enabled())
            return UITest::run(app);
        if (Demo::requested())
            return Demo::run(app);
    } catch (const UITest::Exit &exit) {
        return exit.code;
    } catch (const Error &error) {
        UITest::log("error: " + error.message());
        return 1;
    }
    return std::nullopt;
}

} // namespace tovra::ScriptedModes
