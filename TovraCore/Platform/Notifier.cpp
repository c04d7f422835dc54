#include "TovraCore/Platform/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tovra::Notifier {

namespace {

constexpr int timeoutMilliseconds = 2500;

/// Null when nothing answered.
std::optional<QVariant> call(const QString &method, const QVariantList &arguments = {})
{
    const QString service = "org.freedesktop.Notifications";
    QDBusMessage message = QDBusMessage::createMethodCall(service, "/org/freedesktop/Notifications", service, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().value(0);
}

} // namespace

bool post(const QString &title, const QString &body)
{
    const std::optional<QVariant> capabilities = call("GetCapabilities");
    if (!capabilities)
        return false;
    const bool readsMarkup = capabilities->toStringList().contains("body-markup");
    const QVariantMap hints{{"desktop-entry", "app.tovra"}, {"sound-name", "message-new-instant"}};
    const uint replacesNone = 0;
    const int defaultExpiry = -1;
    return call("Notify", {"Tovra", replacesNone, "app.tovra", title, readsMarkup ? body.toHtmlEscaped() : body,
                           QStringList(), hints, defaultExpiry})
        .has_value();
}

bool handleLaunchArguments(const QStringList &arguments)
{
    const qsizetype position = arguments.indexOf(flag);
    if (position < 0 || position + 2 >= arguments.size())
        return false;
    post(arguments[position + 1], arguments[position + 2]);
    return true;
}

} // namespace tovra::Notifier
