#include "TovraCore/Platform/Askpass.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QUuid>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra {

namespace {

constexpr auto pipeVariable = "TOVRA_ASKPASS_PIPE";
constexpr char printer[] = "#!/bin/sh\nexec cat -- \"$TOVRA_ASKPASS_PIPE\"\n";

/// The writing end, if a reader has opened the pipe.
Files::Descriptor openedByReader(const QString &pipe)
{
    return Files::Descriptor(open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

void writeAll(const Files::Descriptor &pipe, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = write(pipe.number(), bytes.data(), size_t(bytes.size()));
        if (written > 0) {
            bytes = bytes.sliced(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd ready{pipe.number(), POLLOUT};
            poll(&ready, 1, 100);
        } else {
            return; // The reader went away; it gets no secret.
        }
    }
}

} // namespace

Askpass::Askpass(const QString &secret)
    : m_program("askpass-%1.sh", printer, Files::Access::ownerExecutable),
      m_pipe(TovraPaths::scripts() + "/askpass-" + uuidText(QUuid::createUuid()) + ".pipe"),
      m_secret(secret.toUtf8() + '\n')
{
    if (mkfifo(QFile::encodeName(m_pipe).constData(), S_IRUSR | S_IWUSR) != 0)
        throw systemError("Couldn't make a pipe for the SSH secret");
}

Askpass::~Askpass()
{
    // A reader that is still waiting gets an end of file instead of the secret.
    if (!m_delivered)
        openedByReader(m_pipe);
    QFile::remove(m_pipe);
    m_secret.fill('\0');
}

QMap<QString, QString> Askpass::environment() const
{
    return {{pipeVariable, m_pipe}};
}

bool Askpass::deliver()
{
    if (m_delivered)
        return true;
    const Files::Descriptor pipe = openedByReader(m_pipe);
    if (!pipe.isOpen())
        return false;
    // Gone before the first byte, so that nobody else can open it for the secret.
    QFile::remove(m_pipe);
    writeAll(pipe, m_secret);
    m_secret.fill('\0');
    m_delivered = true;
    return true;
}

} // namespace tovra
