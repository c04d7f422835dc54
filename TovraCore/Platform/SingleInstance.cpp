#include "TovraCore/Platform/SingleInstance.h"

#include "TovraCore/Platform/TovraPaths.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace tovra {

namespace {

constexpr QByteArrayView request = "raise\n";
constexpr QByteArrayView answer = "raised\n";
constexpr int patience = 2000; // milliseconds

} // namespace

QString SingleInstance::address()
{
    const QString root = QFileInfo(TovraPaths::root()).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return "tovra-" + QString::number(::getuid()) + '-' + QString::fromLatin1(digest);
}

namespace {

/// Whether a server listens at the address. The kernel answers, so this works even when it is this thread's.
bool isTaken()
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::address());
    return probe.waitForConnected(patience);
}

} // namespace

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(address());
    if (!socket.waitForConnected(patience))
        return false;
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(patience))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(patience))
        reply += socket.readAll();
    return reply == answer.toByteArray();
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening would replace the socket of one that runs, so that it would never hear of later launches.
    if (isTaken())
        return;
    if (!m_server->listen(address()) && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // The socket was left by a process that ended without closing it.
        QLocalServer::removeServer(address());
        m_server->listen(address());
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains(request.toByteArray()))
                    return socket->disconnectFromServer();
                emit raiseRequested();
                socket->write(answer.data(), answer.size());
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const
{
    return m_server->isListening();
}

} // namespace tovra

// The meta-object code is compiled here, not with the folder's other, so that a program that never makes one of
// these links no socket library.
#include "moc_SingleInstance.cpp"
