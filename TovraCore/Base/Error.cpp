#include "TovraCore/Base/Error.h"

#include "TovraCore/Base/NativeText.h"

namespace tovra {

TovraError TovraError::keychain(int status, const QString &reason)
{
    const QString sentence = nativeText("Keychain error %1.").arg(status);
    return {Kind::keychain, reason.isEmpty() ? sentence : sentence + ' ' + reason};
}

TovraError TovraError::shellWrongArchitecture(const QString &path)
{
    return {Kind::shellWrongArchitecture, nativeText("MySQL Shell at %1 is built for Intel and can't run on this Mac. "
                                                     "Install the Apple silicon build: brew install --cask mysql-shell")
                                              .arg(path)};
}

TovraError TovraError::shellFailed(int code, const QString &message)
{
    return {Kind::shellFailed, message.isEmpty() ? QString("MySQL Shell exited with code %1.").arg(code) : message};
}

TovraError TovraError::notFound(const QString &name)
{
    return {Kind::notFound, name + " not found."};
}

TovraError TovraError::invalidDump(const QString &reason)
{
    return {Kind::invalidDump, "This folder isn't a usable MySQL Shell dump: " + reason};
}

TovraError TovraError::preflight(const QString &sentence)
{
    return {Kind::preflight, sentence};
}

TovraError TovraError::readOnly(const QString &reason)
{
    return {Kind::readOnly,
            "Read-only connection: " + reason + " Turn off Read-only in the connection's settings to make changes."};
}

TovraError TovraError::shellNotFound()
{
    return {Kind::shellNotFound,
            nativeText("MySQL Shell (mysqlsh) was not found. Install it with: brew install --cask mysql-shell")};
}

TovraError TovraError::cancelled()
{
    return {Kind::cancelled, "Cancelled."};
}

TovraError TovraError::interrupted()
{
    return {Kind::interrupted, "Query stopped."};
}

bool TovraError::is(const std::exception &error, Kind kind)
{
    const auto *own = dynamic_cast<const TovraError *>(&error);
    return own && own->kind() == kind;
}

QString errorText(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    return own ? own->message() : QString::fromUtf8(error.what());
}

Error systemError(const QString &what, int number)
{
    return Error(what + ": " + qt_error_string(number));
}

} // namespace tovra
