#include "Tovra/SelfCheck/Checks.h"
#include "TovraCore/Platform/Keychain.h"

#include <QElapsedTimer>

namespace tovra::UITest {

std::optional<int> keychainProbe(const QString &action)
{
    constexpr auto service = "app.tovra.probe", account = "probe";
    const QString build =
        qEnvironmentVariableIsSet("TOVRA_PROBE_BUILD") ? qEnvironmentVariable("TOVRA_PROBE_BUILD") : QString("?");
    if (action == "keychain-write") {
        try {
            Keychain::setPassword("kappa-lumens-" + build, service, account);
            log("wrote probe item (build " + build + ")");
        } catch (const Error &error) {
            log("write failed: " + error.message());
        }
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> found = Keychain::password(service, account);
    log(QString::asprintf("read probe in %.2fs → ", double(clock.nsecsElapsed()) / 1e9) + found.value_or("nil"));
    if (action == "keychain-cleanup") {
        try {
            Keychain::remove(service, account);
        } catch (const Error &) {
        }
        log("deleted probe");
    }
    return 0;
}

} // namespace tovra::UITest
