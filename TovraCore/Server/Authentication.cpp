#include "TovraCore/Server/Authentication.h"

#include "TovraCore/Base/Error.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstdarg>
#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

// The library's header for plugins includes one that its package leaves out, so its few declarations are here.
extern "C" {
struct st_mysql_client_plugin;
st_mysql_client_plugin *STDCALL mysql_client_register_plugin(MYSQL *mysql, st_mysql_client_plugin *plugin);
st_mysql_client_plugin *STDCALL mysql_client_find_plugin(MYSQL *mysql, const char *name, int type);
}

namespace tovra::Authentication {

namespace {

constexpr int authenticationPlugin = 2, authenticationInterface = 0x0100;

/// The library's layout of a login plugin.
struct LoginPlugin
{
    int type;
    unsigned interfaceVersion;
    const char *name, *author, *description;
    unsigned version[3];
    const char *license;
    void *api;
    int (*init)(char *, size_t, int, va_list);
    int (*deinit)();
    int (*options)(const char *, const void *);
    int (*authenticate)(MYSQL_PLUGIN_VIO *, MYSQL *);
};

constexpr int scrambleLength = 20;
constexpr uchar fastAuthenticationDone = 3, fullAuthenticationWanted = 4, publicKeyWanted = 1;
constexpr uchar passwordQuestion = 4, lastQuestion = 1;

/// Set while this thread connects under rules that verify the server's certificate.
thread_local bool certificateVerified = false;
/// The method that a switch request of this thread's latest handshake asked for.
thread_local std::optional<QString> switchedTo;

constexpr char switchRequest = char(0xFE);

QString sendsOnlyOverTLS(const QString &plugin)
{
    return "The server asked for the whole password (" + plugin
           + "), which Tovra sends only over TLS, and this connection isn't encrypted. Turn on TLS on the server, "
             "and choose \"Verify certificate\" for this connection.";
}

QString sendsOnlyToVerified(const QString &plugin)
{
    return "The server asked for the password in clear text (" + plugin
           + "). Tovra sends it only to a server whose certificate it verified: choose \"Verify certificate\" for "
             "this connection.";
}

int refuse(MYSQL *mysql, const QString &sentence)
{
    // As the library's own macro does, which names a table that the library doesn't export.
    const QByteArray text = sentence.toUtf8();
    mysql->net.last_errno = CR_AUTH_PLUGIN_ERR;
    qstrncpy(mysql->net.sqlstate, "28000", sizeof mysql->net.sqlstate);
    qstrncpy(mysql->net.last_error, text.constData(), sizeof mysql->net.last_error);
    return CR_ERROR;
}

bool isEncrypted(MYSQL *mysql)
{
    return mysql_get_ssl_cipher(mysql) != nullptr;
}

Needs needsOf(const char *plugin)
{
    const auto method =
        std::ranges::find_if(methods, [&](const Method &known) { return qstrcmp(known.plugin, plugin) == 0; });
    return method == std::end(methods) ? Needs::verifiedTLS : method->needs;
}

/// Whether the method's table row lets the password itself go out now.
bool mayReveal(const char *plugin, MYSQL *mysql)
{
    switch (needsOf(plugin)) {
    case Needs::nothing:
        return true;
    case Needs::tls:
        return isEncrypted(mysql);
    case Needs::verifiedTLS:
        // The handshake goes no further unless TLS starts with a verified certificate, even before it has started.
        return certificateVerified;
    }
    return false;
}

/// Refuses to send the password by that method, saying what it would need.
int refuseFor(MYSQL *mysql, const char *plugin)
{
    return refuse(mysql, needsOf(plugin) == Needs::tls ? sendsOnlyOverTLS(plugin) : sendsOnlyToVerified(plugin));
}

QByteArray passwordOf(const MYSQL *mysql)
{
    return mysql->passwd ? QByteArray(mysql->passwd) : QByteArray();
}

/// A packet from the server; nothing when it ended the exchange or the connection.
/// Notes the method that a switch request asks for. The library's reading hands a packet over with its failure only
/// when it is such a request, which stays in the connection's buffer, always ending in a zero byte; after any other
/// failure the buffer may be gone, and nothing is handed over.
void noteSwitch(const uchar *failedPacket)
{
    if (const auto *answer = reinterpret_cast<const char *>(failedPacket); answer && *answer == switchRequest) {
        // A bare request is the oldest one, which asks for the old scramble.
        const QString name = QString::fromLatin1(answer + 1);
        switchedTo = name.isEmpty() ? QString("mysql_old_password") : name;
    }
}

std::optional<QByteArray> read(MYSQL_PLUGIN_VIO *vio)
{
    uchar *packet = nullptr;
    const int length = vio->read_packet(vio, &packet);
    if (length < 0) {
        noteSwitch(packet);
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char *>(packet), length);
}

/// The scramble that the greeting or the switch carried.
std::optional<QByteArray> readScramble(MYSQL_PLUGIN_VIO *vio)
{
    const auto packet = read(vio);
    if (!packet || packet->size() < scrambleLength)
        return std::nullopt;
    return packet->left(scrambleLength);
}

int write(MYSQL_PLUGIN_VIO *vio, QByteArrayView bytes)
{
    return vio->write_packet(vio, reinterpret_cast<const uchar *>(bytes.data()), int(bytes.size())) ? CR_ERROR : CR_OK;
}

QByteArray terminated(const QByteArray &text)
{
    return QByteArray(text.constData(), text.size() + 1);
}

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray mixed(QByteArray bytes, const QByteArray &with)
{
    for (qsizetype at = 0; at < bytes.size(); ++at)
        bytes[at] = char(bytes[at] ^ with[at % with.size()]);
    return bytes;
}

/// Proves knowledge of the password's hash to a server that keeps a hash of that hash.
QByteArray fastScramble(const QByteArray &password, const QByteArray &scramble)
{
    const QByteArray once = sha256(password);
    return mixed(sha256(sha256(once) + scramble), once);
}

/// The password wrapped in the server's own key, which is sent only inside TLS.
std::optional<QByteArray> wrapped(const QByteArray &password, const QByteArray &scramble, const QByteArray &pem)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        text ? PEM_read_bio_PUBKEY(text.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr, EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return std::nullopt;
    const QByteArray plain = mixed(terminated(password), scramble);
    size_t size = 0;
    const auto *input = reinterpret_cast<const uchar *>(plain.constData());
    if (EVP_PKEY_encrypt(context.get(), nullptr, &size, input, plain.size()) <= 0)
        return std::nullopt;
    QByteArray sealed(qsizetype(size), '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<uchar *>(sealed.data()), &size, input, plain.size()) <= 0)
        return std::nullopt;
    return sealed.left(qsizetype(size));
}

/// The server's answer to the fast scramble: done, or a request for the password itself.
int cachingSHA2(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    const auto scramble = readScramble(vio);
    if (!scramble)
        return CR_SERVER_HANDSHAKE_ERR;
    const QByteArray password = passwordOf(mysql);
    if (password.isEmpty())
        return write(vio, QByteArrayView("", 1));
    if (write(vio, fastScramble(password, *scramble)) != CR_OK)
        return CR_ERROR;

    const auto answer = read(vio);
    if (!answer)
        return CR_ERROR;
    if (*answer == QByteArray(1, char(fastAuthenticationDone)))
        return CR_OK;
    if (*answer != QByteArray(1, char(fullAuthenticationWanted)))
        return CR_SERVER_HANDSHAKE_ERR;
    if (!mayReveal("caching_sha2_password", mysql))
        return refuseFor(mysql, "caching_sha2_password");
    return write(vio, terminated(password));
}

/// It has no fast path, so the password goes only inside TLS. When the server names it in its greeting, TLS starts
/// with the first answer, so that answer asks for the server's key instead, and the password follows wrapped in it.
int sha256Password(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    const auto scramble = readScramble(vio);
    if (!scramble)
        return CR_SERVER_HANDSHAKE_ERR;
    const QByteArray password = passwordOf(mysql);
    if (password.isEmpty())
        return write(vio, QByteArrayView("", 1));
    if (mayReveal("sha256_password", mysql))
        return write(vio, terminated(password));

    if (write(vio, QByteArrayView("\1", 1)) != CR_OK)
        return CR_ERROR;
    auto key = read(vio);
    if (!key)
        return CR_ERROR;
    if (!mayReveal("sha256_password", mysql))
        return refuseFor(mysql, "sha256_password");
    if (key->startsWith(char(publicKeyWanted)))
        key->remove(0, 1);
    const auto sealed = wrapped(password, *scramble, *key);
    if (!sealed)
        return refuse(mysql, "The server's key for sha256_password can't be used.");
    return write(vio, *sealed);
}

/// Sends the password in clear text, so only to a server whose certificate was verified.
int clearPassword(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    if (!mayReveal("mysql_clear_password", mysql))
        return refuseFor(mysql, "mysql_clear_password");
    return write(vio, terminated(passwordOf(mysql)));
}

/// Answers the server's password questions, as a PAM login asks them; other questions have no answer here.
int dialog(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    if (!mayReveal("dialog", mysql))
        return refuseFor(mysql, "dialog");
    for (bool first = true;; first = false) {
        const auto question = read(vio);
        if (!question)
            return CR_ERROR;
        const uchar kind = question->isEmpty() ? 0 : uchar(question->front());
        if ((kind & ~lastQuestion) != passwordQuestion) {
            // A greeting that names this plugin carries a scramble instead of a question.
            if (first && question->size() > scrambleLength) {
                if (write(vio, QByteArrayView("", 1)) != CR_OK)
                    return CR_ERROR;
                continue;
            }
            return refuse(mysql, "The server asked a question that Tovra can't answer: "
                                     + QString::fromUtf8(question->mid(1)).trimmed());
        }
        if (write(vio, terminated(passwordOf(mysql))) != CR_OK)
            return CR_ERROR;
        if (kind & lastQuestion)
            return CR_OK;
    }
}

/// Reads the server's answer to the library's native method itself, after the method did its part, and notes the
/// method that a switch request asks for: the library, which refuses one that isn't allowed, names another in its
/// message. The library then goes on with the switch that was read, or with the OK.
int awaitVerdict(MYSQL_PLUGIN_VIO *vio, int status)
{
    if (status != CR_OK)
        return status;
    if (read(vio))
        return CR_OK_HANDSHAKE_COMPLETE;
    return CR_ERROR; // the library goes on with the switch, or holds the server's error
}

/// The library's own method for mysql_native_password, which most servers greet with.
int (*libraryNative)(MYSQL_PLUGIN_VIO *, MYSQL *) = nullptr;

int nativeWithVerdict(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    return awaitVerdict(vio, libraryNative(vio, mysql));
}

constexpr LoginPlugin plugin(const char *name, int (*authenticate)(MYSQL_PLUGIN_VIO *, MYSQL *))
{
    return {authenticationPlugin,
            authenticationInterface,
            name,
            "Tovra",
            "Password login that keeps the password from servers that aren't trusted with it",
            {1, 0, 0},
            "Tovra",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            authenticate};
}

/// The library's own forms of these send the password wherever the server asks, or wrap it in a key that the server
/// itself hands out.
LoginPlugin ownPlugins[] = {
    plugin("caching_sha2_password", cachingSHA2),
    plugin("sha256_password", sha256Password),
    plugin("mysql_clear_password", clearPassword),
    plugin("dialog", dialog),
};

/// Ours go first, since the library looks among the registered plugins before it loads one from disk.
bool registerOwnPlugins(MYSQL *handle)
{
    static const bool registered = [handle] {
        for (auto &own : ownPlugins) {
            if (!mysql_client_register_plugin(handle, reinterpret_cast<st_mysql_client_plugin *>(&own)))
                return false;
        }
        // The library's native method stays, and hears the verdict through ours.
        auto *native = reinterpret_cast<LoginPlugin *>(
            mysql_client_find_plugin(handle, "mysql_native_password", authenticationPlugin));
        if (!native || native->type != authenticationPlugin || !native->authenticate)
            return false;
        libraryNative = std::exchange(native->authenticate, nativeWithVerdict);
        return true;
    }();
    return registered;
}

} // namespace

Rules::Rules(MYSQL *handle, bool verifiesCertificate)
{
    if (!registerOwnPlugins(handle))
        throw Error("Couldn't prepare the MySQL client library's login methods.");
    // Held for ever, since the library may keep the pointer rather than the text.
    static const QByteArray allowed = [] {
        QStringList names;
        for (const Method &method : methods)
            names << method.plugin;
        return names.join(',').toUtf8();
    }();
    mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, allowed.constData());
    certificateVerified = verifiesCertificate;
    switchedTo.reset();
}

Rules::~Rules()
{
    certificateVerified = false;
}

std::optional<QString> refusal(unsigned number, const QString &message)
{
    if (number != CR_PLUGIN_NOT_ALLOWED)
        return std::nullopt;
    // The library names the method of a greeting, but not that of a switch.
    static const QRegularExpression named("'([A-Za-z0-9_]+)'");
    const QString plugin = switchedTo ? *switchedTo : named.match(message).captured(1);
    if (plugin == "mysql_old_password")
        return "The server asked to log in with mysql_old_password, whose answer can be cracked, so Tovra didn't "
               "send it. Give the account a newer authentication plugin.";
    if (plugin.isEmpty())
        return "The server asked to log in with a method that Tovra doesn't use, such as mysql_old_password, whose "
               "answer can be cracked. Give the account a newer authentication plugin.";
    return "The server asked to log in with " + plugin + ", which Tovra doesn't use.";
}

} // namespace tovra::Authentication
