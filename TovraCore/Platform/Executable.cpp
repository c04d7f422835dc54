#include "TovraCore/Platform/Executable.h"

#include <QFile>

#include <elf.h>

namespace tovra::Executable {

namespace {

QByteArray headerOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(sizeof(Elf64_Ehdr)) : QByteArray();
}

QByteArray processorOf(const QByteArray &elfHeader)
{
    return elfHeader.mid(offsetof(Elf64_Ehdr, e_machine), sizeof(Elf64_Half));
}

} // namespace

bool canRun(const QString &path)
{
    const QByteArray header = headerOf(path);
    const bool isMachO = header.startsWith("\xCA\xFE\xBA\xBE") || header.startsWith("\xCF\xFA\xED\xFE");
    if (header.size() < 8 || isMachO)
        return false;
    return !header.startsWith(ELFMAG) || processorOf(header) == processorOf(headerOf("/proc/self/exe"));
}

} // namespace tovra::Executable
