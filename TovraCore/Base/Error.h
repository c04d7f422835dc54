#pragma once

#include <QString>

#include <exception>

namespace tovra {

/// The base of everything Tovra throws. The message is ready to be shown as plain text.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// A failure that is Tovra's own, as opposed to the server's, the network's or the file system's.
class TovraError : public Error
{
public:
    enum class Kind {
        keychain,
        shellWrongArchitecture,
        shellFailed,
        notFound,
        invalidDump,
        preflight,
        readOnly,
        shellNotFound,
        cancelled,
        interrupted,
    };

    /// `reason` is the secret store's own explanation, if it gave one.
    static TovraError keychain(int status, const QString &reason = {});
    static TovraError shellWrongArchitecture(const QString &path);
    static TovraError shellFailed(int code, const QString &message);
    static TovraError notFound(const QString &name);
    static TovraError invalidDump(const QString &reason);
    /// Carries any finished sentence.
    static TovraError preflight(const QString &sentence);
    static TovraError readOnly(const QString &reason);
    static TovraError shellNotFound();
    static TovraError cancelled();
    static TovraError interrupted();

    Kind kind() const { return m_kind; }

    /// Whether `error` is a TovraError of that kind.
    static bool is(const std::exception &error, Kind kind);

private:
    TovraError(Kind kind, QString sentence) : Error(std::move(sentence)), m_kind(kind) {}

    Kind m_kind;
};

/// The text to show for any exception.
QString errorText(const std::exception &error);

/// "<what>: <the system's words for errno>".
Error systemError(const QString &what, int number = errno);

} // namespace tovra
