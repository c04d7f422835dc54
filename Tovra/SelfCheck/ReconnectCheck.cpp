#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Server/SSHTunnel.h"

namespace tovra::UITest {

namespace {

QString stateText(const ConnectionSession &session)
{
    switch (session.state()) {
    case ConnectionSession::State::disconnected:
        return "disconnected";
    case ConnectionSession::State::connecting:
        return "connecting";
    case ConnectionSession::State::connected:
        return "connected";
    case ConnectionSession::State::failed:
        break;
    }
    return "failed(" + list({session.failure()}).mid(1).chopped(1) + ')';
}

/// Ends the connection with that id from a connection of its own.
void killConnection(const ConnectionProfile &profile, const QString &id)
{
    auto done = std::make_shared<bool>(false);
    Task kill = runInBackground(
        qApp,
        [profile, id] {
            const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
            try {
                client->query("KILL " + QString::number(id.toLongLong()));
            } catch (const Error &) {
            }
            client->close();
        },
        [done](Outcome<>) { *done = true; });
    awaitState([done] { return *done; });
}

} // namespace

std::optional<int> reconnectKeepsDatabase(AppModel &app)
{
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    Settings::shared().setValue("schema." + uuidText(profile.id), qEnvironmentVariable("TOVRA_UITEST_DB"));
    app.open(profile);
    if (ConnectionSession *session = app.activeSession())
        session->connectToServer();
    pause(2.5);
    ConnectionSession &session = openedSession(app, profile);

    const auto report = [&](const QString &label) {
        QString server = "?";
        try {
            server = cell(ask(session, "SELECT DATABASE()", session.schema())).value_or("?");
        } catch (const Error &) {
        }
        awaitState([&] { return session.state() == ConnectionSession::State::connected; });
        log(label + ": selected=" + session.schema()
            + " sidebarTables=" + QString::number(session.catalog().tables(session.schema()).size())
            + " server=" + server + " state=" + stateText(session));
    };
    report("launch");

    try {
        if (const std::optional<QString> id = cell(ask(session, "SELECT CONNECTION_ID()")))
            killConnection(profile, *id);
    } catch (const Error &) {
    }
    pause(0.5);
    report("after server dropped us");

    session.disconnectFromServer();
    session.connectToServer();
    awaitState([&] { return session.state() == ConnectionSession::State::connected; });
    report("after Reconnect");

    auto refreshed = std::make_shared<bool>(false);
    session.refreshCatalog(qApp, [refreshed](const std::optional<QString> &) { *refreshed = true; });
    awaitState([refreshed] { return *refreshed; });
    report("after Refresh");

    if (qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")) {
        const QString folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
        QDir().mkpath(folder);
        Snapshots::capture("main", folder);
        emit app.connectionManagerRequested();
        pause(1.5);
        Snapshots::capture("manager", folder);
    }
    SSHTunnelPool::shared().closeAll();
    return 0;
}

} // namespace tovra::UITest
