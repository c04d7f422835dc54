#include "TovraCore/Platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace tovra::FileManager {

void reveal(const QString &path)
{
    const QFileInfo item(QDir::cleanPath(path));
    const QString service = "org.freedesktop.FileManager1";
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1", service, "ShowItems");
    message << QStringList(QUrl::fromLocalFile(item.absoluteFilePath()).toEncoded()) << QString();

    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), qApp);
    const auto finish = [call, folder = item.absolutePath()] {
        if (call->isError())
            QProcess::startDetached("xdg-open", {folder});
        call->deleteLater();
    };
    // Without a bus the call has failed already, and no signal follows.
    if (QDBusConnection::sessionBus().isConnected())
        QObject::connect(call, &QDBusPendingCallWatcher::finished, call, finish);
    else
        finish();
}

} // namespace tovra::FileManager
