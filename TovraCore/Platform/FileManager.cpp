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

void open(const QString &pathOrAddress, std::function<void(const QString &why)> failed)
{
    // The desktop's opener says whether a program took the file only by how it ends.
    auto *opener = new QProcess(qApp);
    opener->setProcessChannelMode(QProcess::MergedChannels);
    const auto fail = [opener, failed](const QString &why) {
        if (failed)
            failed(why);
        opener->deleteLater();
    };
    // Any other error is followed by `finished`.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [fail](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail("There is no xdg-open to hand it to a program.");
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, fail](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0)
            return opener->deleteLater();
        const QString said = QString::fromLocal8Bit(opener->readAll()).simplified();
        fail(said.isEmpty() ? "No program opens it." : said);
    });
    const QUrl url(pathOrAddress);
    opener->start("xdg-open",
                  {url.scheme().isEmpty() || url.isLocalFile() ? QDir::cleanPath(pathOrAddress) : pathOrAddress});
}

} // namespace tovra::FileManager
