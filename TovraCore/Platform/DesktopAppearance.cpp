#include "TovraCore/Platform/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tovra::DesktopAppearance {

std::optional<bool> prefersDark(const QVariant &answer)
{
    QVariant value = answer;
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint scheme = value.toUInt(&isNumber);
    if (!isNumber || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

void ask(const QObject *context, std::function<void(std::optional<bool>)> answer)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read");
    call.setArguments({"org.freedesktop.appearance", "color-scheme"});
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 1000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         answer(reply.type() == QDBusMessage::ReplyMessage ? prefersDark(reply.arguments().value(0))
                                                                           : std::nullopt);
                     });
    // Without a context the answer has nowhere to go.
    QObject::connect(context, &QObject::destroyed, watcher, &QObject::deleteLater);
}

} // namespace tovra::DesktopAppearance
