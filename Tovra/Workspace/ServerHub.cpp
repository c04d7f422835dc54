#include "Tovra/Kit/Kit.h"
#include "Tovra/Monitor/ConsolePage.h"
#include "Tovra/Monitor/DashboardPage.h"
#include "Tovra/Monitor/KeyValuePage.h"
#include "Tovra/Monitor/ProcessListPage.h"
#include "Tovra/Users/UsersView.h"
#include "Tovra/Workspace/Hub.h"
#include "TovraCore/Server/ServerFlavor.h"

namespace tovra {

namespace {

QWidget *serverPage(AppModel &app, ConnectionSession &session, ServerSection section)
{
    switch (section) {
    case ServerSection::dashboard:
        return new DashboardPage(session);
    case ServerSection::processes:
        return new ProcessListPage(session);
    case ServerSection::variables:
        return new KeyValuePage(session, "SHOW GLOBAL VARIABLES", true);
    case ServerSection::status:
        return new KeyValuePage(session, "SHOW GLOBAL STATUS", false);
    case ServerSection::users:
        return new UsersView(session);
    case ServerSection::console:
        return new ConsolePage(app, session);
    default:
        return missingPage(rawValue(section));
    }
}

/// "MariaDB 10.11.6", or "MySQL " until the version is known.
QString serverTitle(const ConnectionSession &session)
{
    if (session.serverVersion().isEmpty())
        return "MySQL ";
    const ServerFlavor flavor = ServerFlavor::parse(session.serverVersion());
    return (flavor.isMariaDB ? "MariaDB " : "MySQL ") + flavor.version.toString();
}

} // namespace

QWidget *makeServerHub(AppModel &app, ConnectionSession &session)
{
    auto *version = named(new Label({}, TextStyle::caption, Palette::secondary), "serverVersion");
    auto showVersion = [version, &session] { version->setText(serverTitle(session)); };
    showVersion();
    QObject::connect(&session, &ConnectionSession::stateChanged, version, showVersion);
    return makeHub<ServerSection>(
        session, &HubSections::server,
        [&app, &session](ServerSection section) { return serverPage(app, session, section); }, version);
}

} // namespace tovra
