#include "tests/support/PrivateServer.h"

#include "tests/support/Paths.h"
#include "tests/support/TestDatabase.h"

#include <csignal>
#include <sys/wait.h>

namespace tovra::test {

using namespace std::chrono_literals;

PrivateServer::PrivateServer(const QStringList &options)
    : m_process(
        {sourcePath("tools/mariadb-server"), QStringList{m_folder.path(), "--innodb-buffer-pool-size=32M"} + options})
{
    while (!QFile::exists(m_folder.filePath("port"))) {
        if (m_process.readFor(20ms))
            throw Error("The server didn't start:\n" + Files::read(m_folder.filePath("log")));
    }
    m_port = Files::read(m_folder.filePath("port")).trimmed().toInt();
}

PrivateServer::~PrivateServer()
{
    crash();
}

ConnectionProfile PrivateServer::profile(const QString &defaultSchema) const
{
    ConnectionProfile profile = sandboxProfile(defaultSchema);
    profile.name = "Private";
    profile.port = m_port;
    return profile;
}

void PrivateServer::freeze()
{
    const auto id = pid_t(m_process.id());
    kill(id, SIGSTOP);
    siginfo_t stopped;
    waitid(P_PID, id, &stopped, WSTOPPED | WEXITED | WNOWAIT);
}

void PrivateServer::thaw()
{
    kill(pid_t(m_process.id()), SIGCONT);
}

void PrivateServer::crash()
{
    m_process.kill();
    m_process.readFor(60s);
}

} // namespace tovra::test
