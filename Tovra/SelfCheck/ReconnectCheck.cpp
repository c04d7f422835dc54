#include "Tovra/Connections/SSHFields.h"
#include "Tovra/Kit/Kit.h"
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

/// The tunnel section of the connection form, on a copy of the profile's settings that nothing saves.
void saveSSHFields(const ConnectionProfile &profile, const QString &folder)
{
    auto *fields = new SSHFields;
    fields->setConfig(profile.ssh);
    fields->secretField().setHasStoredSecret(true);
    auto *window = new Surface(Surface::Level::base);
    window->setWindowTitle("SSH tunnel");
    Column{sectionTitle("SSH tunnel"), fields, stretch}.spacing(12).margins(20, 16).attachTo(window);
    window->setFixedSize(520, 420);
    window->show();
    pause(1.0);
    window->grab().save(folder + "/ssh-fields.png", "PNG");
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

    session.forgetTables();
    pause(2.0);
    report("sidebar reloads a missing table list");

    if (const std::optional<QString> folder = optionalOutputFolder()) {
        Snapshots::capture("main", *folder);
        emit app.connectionManagerRequested();
        pause(1.5);
        Snapshots::capture("manager", *folder);
        saveSSHFields(profile, *folder);
    }
    SSHTunnelPool::shared().closeAll();
    return 0;
}

} // namespace tovra::UITest
