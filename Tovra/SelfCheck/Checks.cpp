#include "Tovra/SelfCheck/Checks.h"

namespace tovra::UITest {

const std::vector<std::pair<QString, Check>> &checks()
{
    static const std::vector<std::pair<QString, Check>> table = {
        {"", gridEdit},
        {"theme", themeAndRail},
        {"ai", aiPanel},
        {"sidebar", sidebarScroll},
        {"features", features},
        {"palette", paletteKeys},
        {"users", usersModule},
        {"tabswitch", tabSwitchTiming},
        {"five", fiveFeatures},
        {"chrome", chrome},
        {"pro", proFeatures},
        {"cloud", cloudBackups},
        {"reconnect", reconnectKeepsDatabase},
        {"tabs", tabsFollowConnection},
        {"query2", queryRound},
    };
    return table;
}

bool isKnown(const QString &name)
{
    return name.startsWith("keychain") || std::ranges::count(checks(), name, &std::pair<QString, Check>::first) > 0;
}

std::optional<int> run(AppModel &app)
{
    const QString name = qEnvironmentVariable("TOVRA_UITEST");
    if (name.startsWith("keychain"))
        return keychainProbe(name);
    const auto &table = checks();
    const auto found = std::ranges::find(table, name, &std::pair<QString, Check>::first);
    if (found == table.end()) {
        log("unknown check: " + name);
        return 2;
    }
    return found->second(app);
}

} // namespace tovra::UITest
