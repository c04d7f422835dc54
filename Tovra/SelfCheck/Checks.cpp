#include "Tovra/SelfCheck/Checks.h"

namespace tovra::UITest {

const std::vector<std::pair<QString, Check>> &checks()
{
    static const std::vector<std::pair<QString, Check>> table = {
        {"theme", themeAndRail},
        {"ai", aiPanel},
        {"sidebar", sidebarScroll},
        {"features", features},
        {"palette", paletteKeys},
        {"about", about},
        {"reopen", reopen},
        {"pane", pane},
        {"crumbs", crumbs},
        {"hubs", hubs},
        {"call", call},
        {"users", usersModule},
        {"shortcuts", shortcuts},
        {"library", library},
        {"editorlook", editorLook},
        {"paragraphs", paragraphs},
        {"tabswitch", tabSwitchTiming},
        {"pins", pins},
        {"stop", stop},
        {"guide", guide},
        {"five", fiveFeatures},
        {"chrome", chrome},
        {"polish", polish},
        {"pro", proFeatures},
        {"cloud", cloudBackups},
        {"reconnect", reconnectKeepsDatabase},
        {"tabs", tabsFollowConnection},
        {"query2", queryRound},
        {"restoreui", restoreUI},
        {"envtint", envTint},
        {"projects", projects},
        {"manager", manager},
        {"", gridEdit},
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
