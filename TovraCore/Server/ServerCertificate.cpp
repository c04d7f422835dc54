#include "TovraCore/Server/ServerCertificate.h"

#include "TovraCore/Server/Loopback.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QtEndian>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace tovra::ServerCertificate {

namespace {

constexpr quint16 canUseTLS = 0x0800, speaksProtocol41 = 0x0200;

ServerError tlsError(const QString &reason)
{
    return {ServerError::tlsFailed, "TLS/SSL error: " + reason};
}

QByteArray receive(int socket, qsizetype count)
{
    QByteArray bytes(count, '\0');
    if (TEMP_FAILURE_RETRY(recv(socket, bytes.data(), count, MSG_WAITALL)) != count)
        throw ServerError(ServerError::connectionLost, "The server didn't answer through the SSH tunnel.");
    return bytes;
}

/// Reads the server's greeting and asks it to go on in TLS.
void requestTLS(int socket)
{
    const QByteArray greeting = receive(socket, qFromLittleEndian<quint32>(receive(socket, 4).constData()) & 0xFFFFFF);
    if (greeting.size() > 3 && greeting.startsWith('\xFF'))
        throw ServerError(qFromLittleEndian<quint16>(greeting.constData() + 1), QString::fromUtf8(greeting.mid(3)));

    // The capabilities follow the version text, the connection id, the scramble and a filler.
    const qsizetype capabilities = greeting.indexOf('\0') + 1 + 4 + 8 + 1;
    if (capabilities + 2 > greeting.size()
        || !(qFromLittleEndian<quint16>(greeting.constData() + capabilities) & canUseTLS))
        throw tlsError("SSL is required, but the server does not support it");

    // Length and sequence number, then capabilities, packet size and character set.
    std::array<uchar, 36> request{32, 0, 0, 1};
    qToLittleEndian<quint32>(canUseTLS | speaksProtocol41, &request[4]);
    request[12] = 45;
    send(socket, request.data(), request.size(), MSG_NOSIGNAL);
}

bool expectHost(SSL *session, const QString &host)
{
    const QByteArray name = host.toUtf8();
    SSL_set_verify(session, SSL_VERIFY_PEER, nullptr);
    if (MySQLClient::isIPAddress(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), name.constData());
    return !name.isEmpty() && SSL_set1_host(session, name.constData());
}

thread_local QByteArray indicatedName;

void onHandshakeStep(const SSL *session, int step, int)
{
    if (step == SSL_CB_HANDSHAKE_START && !indicatedName.isEmpty())
        SSL_set_tlsext_host_name(const_cast<SSL *>(session), indicatedName.constData());
}

void onNewContext(void *context, void *, CRYPTO_EX_DATA *, int, long, void *)
{
    if (!indicatedName.isEmpty())
        SSL_CTX_set_info_callback(static_cast<SSL_CTX *>(context), onHandshakeStep);
}

} // namespace

NameIndication::NameIndication(const QString &host)
{
    // OpenSSL reports each new context to the owners of its extra-data slots, and the connector makes one per
    // connection.
    [[maybe_unused]] static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, onNewContext, nullptr, nullptr);
    indicatedName = MySQLClient::isIPAddress(host) ? QByteArray() : host.toUtf8();
}

NameIndication::~NameIndication()
{
    indicatedName.clear();
}

QByteArray verifiedFingerprint(int localPort, const QString &host, std::chrono::seconds timeout)
{
    const Files::Descriptor socket = Loopback::connect(localPort);
    const timeval patience{.tv_sec = timeout.count()};
    setsockopt(socket.number(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    requestTLS(socket.number());

    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    const bool trusts = context && SSL_CTX_set_default_verify_paths(context.get());
    const std::unique_ptr<SSL, decltype(&SSL_free)> session(trusts ? SSL_new(context.get()) : nullptr, SSL_free);
    if (!session || !expectHost(session.get(), host) || !SSL_set_fd(session.get(), socket.number()))
        throw tlsError("couldn't prepare the check of the certificate for " + host);

    if (SSL_connect(session.get()) != 1) {
        const long verdict = SSL_get_verify_result(session.get());
        throw tlsError(verdict == X509_V_OK ? "the handshake failed" : X509_verify_cert_error_string(verdict));
    }

    // SHA-1 is the one fingerprint that every version of the connector takes.
    QByteArray digest(SHA_DIGEST_LENGTH, '\0');
    const X509 *certificate = SSL_get0_peer_certificate(session.get());
    if (!certificate || !X509_digest(certificate, EVP_sha1(), reinterpret_cast<uchar *>(digest.data()), nullptr))
        throw tlsError("the server sent no certificate");
    return digest.toHex();
}

} // namespace tovra::ServerCertificate
