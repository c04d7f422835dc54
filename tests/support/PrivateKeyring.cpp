#include "tests/support/PrivateKeyring.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/Files.h"

namespace tovra::test {

using namespace std::chrono_literals;

PrivateKeyring::PrivateKeyring()
{
    Files::makeFolder(m_folder.filePath("run"));
    Files::writeAtomically(m_folder.filePath("bus.conf"),
                           "<busconfig><type>session</type><listen>" + busAddress().toUtf8()
                               + "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
    m_bus.emplace(Command{"dbus-daemon", {"--nofork", "--config-file=" + m_folder.filePath("bus.conf")}});
    for (int round = 0; !QFile::exists(m_folder.filePath("run/bus")); ++round) {
        if (round == 1000 || m_bus->readFor(10ms))
            throw Error("The private session bus didn't start.");
    }
    m_keyring.emplace(Command{"gnome-keyring-daemon",
                              {"--foreground", "--unlock", "--components=secrets"},
                              {{"DBUS_SESSION_BUS_ADDRESS", busAddress()},
                               {"XDG_RUNTIME_DIR", m_folder.filePath("run")},
                               {"XDG_DATA_HOME", m_folder.filePath("data")},
                               {"HOME", m_folder.path()}},
                              "unlocking words"});
    for (int round = 0; tool("secret-tool", {"search", "--all", "service", "none"}).exitCode != 0; ++round) {
        if (round == 500 || m_keyring->readFor(20ms))
            throw Error("The private keyring didn't start.");
    }
}

PrivateKeyring::~PrivateKeyring()
{
    m_keyring.reset();
    m_bus.reset();
}

QString PrivateKeyring::busAddress() const
{
    return "unix:path=" + m_folder.filePath("run/bus");
}

void PrivateKeyring::store(const QString &service, const QString &account, const QString &secret) const
{
    const ProcessResult stored = tool(
        "secret-tool", {"store", "--label=Stored elsewhere", "service", service, "account", account}, secret.toUtf8());
    if (stored.exitCode != 0)
        throw Error("secret-tool store failed: " + QString(stored.errors));
}

void PrivateKeyring::lock() const
{
    const ProcessResult locked =
        tool("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                       "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                       "[objectpath '/org/freedesktop/secrets/collection/login']"});
    if (locked.exitCode != 0)
        throw Error("The keyring didn't lock: " + QString(locked.errors));
}

ProcessResult PrivateKeyring::tool(const QString &program, const QStringList &arguments, const QByteArray &input) const
{
    return runProcess({program, arguments, {{"DBUS_SESSION_BUS_ADDRESS", busAddress()}}, input});
}

} // namespace tovra::test
