#include "Tovra/Model/ConnectionDraft.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Server/SSHTunnel.h"

#include <QScopeGuard>

namespace tovra {

std::optional<QString> ConnectionDraft::problem() const
{
    if (profile.host.isEmpty())
        return "Enter the server's host.";
    if (profile.ssh.enabled && profile.ssh.host.isEmpty())
        return "Enter the SSH host, or switch the tunnel off.";
    if (profile.ssh.enabled && profile.ssh.auth == SSHConfig::Auth::key && profile.ssh.keyPath.isEmpty())
        return "Choose the private key for the SSH host.";
    return std::nullopt;
}

ConnectionDraft ConnectionDraft::withStoredSecrets() const
{
    // A secret that is stored but locked away is no empty one: a test or a copy without it would mislead.
    return {profile, password ? *password : Keychain::loginSecret(profile.id).password,
            sshSecret ? *sshSecret
                      : Keychain::loginSecret(SSHConfig::keychainService, uuidText(profile.id), "SSH secret").password};
}

QString ConnectionDraft::test(std::stop_token stop) const
{
    ConnectionDraft trial = withStoredSecrets();
    // Under its own id it would reuse the session's tunnel, and pass with a wrong SSH secret.
    trial.profile.id = QUuid::createUuid();
    const auto closeTunnel = qScopeGuard([&] { SSHTunnelPool::shared().close(trial.profile.id); });

    const auto client = MySQLClient::connect(trial.profile, trial.password, trial.sshSecret, stop);
    const MySQLClient::StopScope stoppable(*client, stop);
    return client->scalar("SELECT @@version").value_or(QString());
}

} // namespace tovra
