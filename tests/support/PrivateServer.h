#pragma once

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QTemporaryDir>

namespace tovra::test {

/// A MariaDB of one test's own, for what must not be done to the shared one. It takes a few seconds to start.
class PrivateServer
{
public:
    /// The options are the server's, such as "--performance-schema=ON".
    explicit PrivateServer(const QStringList &options = {});
    ~PrivateServer();

    int port() const { return m_port; }
    /// A new profile for it, with its password in the keychain.
    ConnectionProfile profile(const QString &defaultSchema = {}) const;
    std::unique_ptr<MySQLClient> connect() const { return MySQLClient::connect(profile()); }

    /// While frozen it accepts connections and answers nothing, like a server behind a broken network.
    void freeze();
    void thaw();
    /// Ends it without a goodbye.
    void crash();

private:
    QTemporaryDir m_folder;
    ChildProcess m_process;
    int m_port = 0;
};

} // namespace tovra::test
