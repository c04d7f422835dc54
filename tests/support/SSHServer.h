#pragma once

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Store/SSHConfig.h"

#include <QTemporaryDir>

namespace tovra::test {

/// An sshd on loopback that lets the current user in with one key. Every tunnel is closed along with it.
class SSHServer
{
public:
    /// Of the key.
    static constexpr auto passphrase = "open $esame 'now'";

    /// The options are lines of sshd_config, such as "AllowTcpForwarding no".
    explicit SSHServer(const QStringList &options = {});
    ~SSHServer();

    /// Settings that reach it with the key.
    SSHConfig config() const;
    /// How many logins it has accepted.
    qsizetype loginCount() const;

private:
    QTemporaryDir m_folder;
    int m_port;
    std::optional<ChildProcess> m_process;
};

} // namespace tovra::test
