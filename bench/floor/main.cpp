// The window of bench/bare, in a program that loads every library that Tovra loads and starts each one as Tovra does
// at start: the same fonts, an SVG window icon, a single instance, a call on the session bus, a
// password read from the Secret Service and, given a server, one TLS connection whose tables fill the tree. What
// remains between the two is Tovra's own.
//
// floor-window [HOST PORT USER DATABASE ACCOUNT]: ACCOUNT names the password's item, under Tovra's service.

#include "bench/bare/Window.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLocalServer>
#include <QLocalSocket>

#include <mysql.h>

// GLib uses this word as a field name.
#undef signals
#include <libsecret/secret.h>

namespace {

/// The password of the item of `account`, read as Tovra reads it.
QByteArray storedPassword(const char *account)
{
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    gchar *found = secret_password_lookup_sync(&schema, nullptr, nullptr, "service", "app.tovra.mysql", "account",
                                               account, nullptr);
    const QByteArray password(found ? found : "");
    secret_password_free(found);
    return password;
}

/// The tables of the database, read over a connection that stays open, with TLS as Tovra asks for it.
QStringList tables(char **server)
{
    mysql_library_init(0, nullptr, nullptr);
    static MYSQL *handle = mysql_init(nullptr);
    const my_bool enforce = true;
    mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &enforce);
    const QByteArray password = storedPassword(server[4]);
    if (!mysql_real_connect(handle, server[0], server[2], password.constData(), server[3], atoi(server[1]), nullptr,
                            0)) {
        qFatal("floor-window: %s", mysql_error(handle));
    }
    QStringList names;
    if (mysql_query(handle, "SHOW TABLES") == 0) {
        MYSQL_RES *result = mysql_store_result(handle);
        while (MYSQL_ROW row = mysql_fetch_row(result))
            names << row[0];
        mysql_free_result(result);
    }
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    const QApplication application(argc, argv);
    QFont interface("Inter");
    interface.setPixelSize(13);
    QApplication::setFont(interface);
    QApplication::setWindowIcon(QIcon("/usr/share/bootstrap-icons/svg/database.svg"));
    // One instance: a later launch first asks the one that runs, and else listens itself.
    QLocalSocket running;
    running.connectToServer("floor-window");
    QLocalServer instance;
    if (!running.waitForConnected(100))
        instance.listen("floor-window");
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "ReadOne"));
    const QStringList names = argc == 6 ? tables(argv + 1) : QStringList{"orders"};
    QFont code("JetBrains Mono");
    code.setPixelSize(13);
    return runYardstickWindow(names, code);
}
