#include "Tovra/SelfCheck/ScriptedModes.h"

#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Demo.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "Tovra/SelfCheck/UITest.h"
#include "TovraCore/Base/JSON.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

namespace tovra::ScriptedModes {

namespace {

constexpr const char *variables[] = {"TOVRA_SNAPSHOT", "TOVRA_UITEST", "TOVRA_DEMO"};

/// The path with its links resolved as far as it exists.
QString realPath(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot() && !info.fileName().isEmpty()) {
        missing.prepend(info.fileName());
        info.setFile(info.absolutePath());
    }
    const QString existing = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    missing.prepend(existing);
    return QDir::cleanPath(missing.join('/'));
}

/// Every folder where the user's own data and settings may live, whichever variables are set now.
QStringList userFolders()
{
    QStringList bases;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        if (const QString folder = qEnvironmentVariable(variable); !folder.isEmpty())
            bases << folder;
    }
    QStringList homes{QDir::homePath()};
    if (const passwd *account = getpwuid(getuid()); account && account->pw_dir)
        homes << QString::fromLocal8Bit(account->pw_dir);
    for (const QString &home : homes)
        bases << home + "/.local/share" << home + "/.config";
    bases << TovraPaths::userDataFolder() << TovraPaths::userConfigFolder();
    QStringList folders;
    for (const QString &base : bases)
        folders << realPath(base + "/Tovra");
    folders.removeDuplicates();
    return folders;
}

/// The host of an http or https address as it is written, which is what a client dials.
std::optional<QString> writtenHost(const QString &address)
{
    static const QRegularExpression pattern(R"(^https?://(?:[^@/?#]*@)?(\[[^\]/?#]*\]|[^:/?#]*)(?::\d+)?(?:[/?#].*)?$)",
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(address);
    if (!match.hasMatch() || !QUrl(address, QUrl::StrictMode).isValid())
        return std::nullopt;
    const QString host = match.captured(1);
    return host.startsWith('[') ? host.mid(1, host.size() - 2) : host;
}

std::optional<QString> refusal();

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host == "localhost")
        return true;
    const QByteArray text = host.toLatin1();
    if (QString::fromLatin1(text) != host)
        return false;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isLoopbackAddress(const QString &address)
{
    const std::optional<QString> host = writtenHost(address);
    return host && isLoopbackHost(*host);
}

bool requested()
{
    return std::ranges::any_of(variables, [](const char *name) { return qEnvironmentVariableIsSet(name); });
}

namespace {

/// The assistant's and the bucket's addresses that the scenarios were given, by the variable that gave them.
std::vector<std::pair<QString, QString>> endpoints()
{
    std::vector<std::pair<QString, QString>> found{{"The assistant's address", UITest::assistantConfig().baseURL}};
    if (qEnvironmentVariableIsSet("TOVRA_UITEST_S3"))
        found.emplace_back("TOVRA_UITEST_S3", qEnvironmentVariable("TOVRA_UITEST_S3").section('|', 0, 0));
    return found;
}

std::optional<QString> refusal()
{
    const QString home = qEnvironmentVariable("TOVRA_HOME");
    if (home.isEmpty())
        return "TOVRA_HOME must name a data folder of its own.";
    if (userFolders().contains(realPath(home)))
        return "TOVRA_HOME is the user's own data folder.";
    for (const auto &[variable, address] : endpoints()) {
        if (!isLoopbackAddress(address))
            return variable + " leads away from this machine.";
    }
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
        if (!isLoopbackHost(profile.host) || (tunnelled && !isLoopbackHost(profile.ssh.host)))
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

/// How long the end of a run waits for a keyring that may be waiting for the user to unlock it.
constexpr std::chrono::seconds keyringPatience{5};

/// Each kept file with its bytes, or nothing where it was missing.
std::vector<std::pair<QString, std::optional<QByteArray>>> &keptStores()
{
    static std::vector<std::pair<QString, std::optional<QByteArray>>> stores;
    return stores;
}

} // namespace

void keepStores()
{
    // The keychain probe's item is meant to outlive the process that wrote it, until the probe's cleanup run.
    if (!qEnvironmentVariable("TOVRA_UITEST").startsWith("keychain"))
        Keychain::keepItems();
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
    try {
        Keychain::putItemsBack(keyringPatience);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    }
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
